// A fresh game object on a fresh headless machine for every test.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/c_MyApp.h"
#include "framework/headless.h"

// The text the game drew, rebuilt from the font slot's glyph commands: one
// string per text line (by y, left to right), spaces left out since they draw
// nothing.
std::vector<std::string> DrawnLines(const c_MyApp &a);

class GameTest : public ::testing::Test {
protected:
    void SetUp() override;
    // p_OnCreate, then updates until the first loading cycle has finished.
    void CreateAndLoad();
    // Runs updates (each followed by a render) while `pred` is false, at most
    // `limit` of them; returns whether `pred` became true.
    template <class Pred> bool RunUntil(Pred pred, int limit) {
        for (int k = 0; k < limit; ++k) {
            if (pred())
                return true;
            headless::Frames(*app);
        }
        return pred();
    }
    std::unique_ptr<c_MyApp> app;
};
