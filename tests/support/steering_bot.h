// A small driver for tests: before every update it looks at the kart record
// and the grid and holds the keys a player would, steering along the road
// to the nearest star and, once enough stars follow, to the goal line.
#pragma once

#include <algorithm>
#include <cmath>
#include <functional>
#include <queue>
#include <utility>
#include <vector>

#include "app/c_MyApp.h"
#include "framework/headless.h"

class SteeringBot {
public:
    explicit SteeringBot(c_MyApp &app) : app_(app), cost_(kCells, 0), dist_(kCells, kFar) {}

    // Sets the held keys for the next update.
    void Drive() {
        const float *kart = app_.players.data();
        const float kx = kart[c_MyApp::kCellX] + kart[c_MyApp::kOffsetX];
        const float ky = kart[c_MyApp::kCellY] + kart[c_MyApp::kOffsetY];
        const int cx = static_cast<int>(kart[c_MyApp::kCellX]);
        const int cy = static_cast<int>(kart[c_MyApp::kCellY]);

        std::vector<int> sources;
        const bool goal = kart[c_MyApp::kTrailCount] >= kart[c_MyApp::kStarsNeeded];
        for (int i = 0; i < kCells; ++i) {
            float marker = app_.trackGrid[i * c_MyApp::kCellFloats + c_MyApp::kMarker];
            if (marker == (goal ? c_MyApp::kMarkGoal : c_MyApp::kMarkStar))
                sources.push_back(i);
        }
        if (sources.empty()) {
            // Nothing to fetch yet: tour the road, which makes stars appear.
            if (cruise_ < 0 || Dist(cx, cy) < 30 || sources_.size() != 1 || sources_[0] != cruise_)
                cruise_ = Farthest(cx, cy);
            sources.push_back(cruise_);
        } else {
            cruise_ = -1;
        }
        if (sources != sources_) {
            sources_ = sources;
            Field();
        }

        // Aim a few cells ahead along the way down the field.
        int ax = cx, ay = cy;
        if (!Inside(ax, ay) || dist_[ax + ay * kSide] >= kFar)
            Nearest(ax, ay);
        for (int step = 0; step < kLookAhead; ++step) {
            int bx = ax, by = ay;
            for (int dx = -1; dx <= 1; ++dx)
                for (int dy = -1; dy <= 1; ++dy)
                    if (Inside(ax + dx, ay + dy) && Dist(ax + dx, ay + dy) < Dist(bx, by)) {
                        bx = ax + dx;
                        by = ay + dy;
                    }
            if (bx == ax && by == ay)
                break;
            ax = bx;
            ay = by;
        }

        const float want = std::atan2(ax - kx, -(ay - ky)) * 180.0f / 3.14159265f;
        float error = std::fmod(want - kart[c_MyApp::kHeading], 360.0f);
        if (error > 180)
            error -= 360;
        if (error < -180)
            error += 360;

        // Steer: the keys ramp the steering up by 0.15 per update and let it
        // spring back by 0.2, so press toward the wanted amount.
        const float steer = std::clamp(error / 25.0f, -1.0f, 1.0f);
        const bool right = app_.keySteerX < steer - 0.07f;
        const bool left = app_.keySteerX > steer + 0.07f;
        headless::SetKeyDown(KEY_RIGHT, right);
        headless::SetKeyDown(KEY_LEFT, left);
        headless::SetKeyDown(kAccelerate, std::fabs(error) < 60);
        headless::SetKeyDown(kBrake, std::fabs(error) > 110 && kart[c_MyApp::kSpeed] > 2);
    }

    void Release() {
        for (int code : {int(KEY_LEFT), int(KEY_RIGHT), kAccelerate, kBrake})
            headless::SetKeyDown(code, false);
    }

private:
    static constexpr int kSide = c_MyApp::kGridSize;
    static constexpr int kCells = kSide * kSide;
    static constexpr int kFar = 1 << 30;
    static constexpr int kLookAhead = 5;
    static constexpr int kAccelerate = KEY_A + 25; // Z
    static constexpr int kBrake = KEY_A + 23;      // X

    static bool Inside(int x, int y) { return x >= 1 && x <= 126 && y >= 1 && y <= 126; }
    int Dist(int x, int y) const { return Inside(x, y) ? dist_[x + y * kSide] : kFar; }
    float Tile(int i) const { return app_.trackGrid[i * c_MyApp::kCellFloats + c_MyApp::kTile]; }

    // What entering a cell costs: grass is closed, verges are dear, and road
    // near the verge costs more than the middle of the road.
    void Costs() {
        for (int i = 0; i < kCells; ++i) {
            int x = i % kSide, y = i / kSide;
            float t = Tile(i);
            if (!Inside(x, y) || t == 0) {
                cost_[i] = 0;
                continue;
            }
            if (t == 9 || t == 10) {
                cost_[i] = 12;
                continue;
            }
            int edge = 3;
            for (int dx = -2; dx <= 2; ++dx)
                for (int dy = -2; dy <= 2; ++dy) {
                    int nx = x + dx, ny = y + dy;
                    float n = Inside(nx, ny) ? Tile(nx + ny * kSide) : 0;
                    if (n == 0 || n == 9 || n == 10)
                        edge = std::min(edge, std::max(std::abs(dx), std::abs(dy)));
                }
            cost_[i] = edge >= 3 ? 1 : edge == 2 ? 2 : 4;
        }
    }

    void Field() {
        if (!costsReady_) {
            Costs();
            costsReady_ = true;
        }
        std::fill(dist_.begin(), dist_.end(), kFar);
        using Node = std::pair<int, int>;
        std::priority_queue<Node, std::vector<Node>, std::greater<Node>> open;
        for (int s : sources_) {
            dist_[s] = 0;
            open.push({0, s});
        }
        while (!open.empty()) {
            auto [d, i] = open.top();
            open.pop();
            if (d > dist_[i])
                continue;
            int x = i % kSide, y = i / kSide;
            for (int dx = -1; dx <= 1; ++dx)
                for (int dy = -1; dy <= 1; ++dy) {
                    int nx = x + dx, ny = y + dy;
                    if ((dx == 0 && dy == 0) || !Inside(nx, ny))
                        continue;
                    int j = nx + ny * kSide;
                    if (cost_[j] == 0)
                        continue;
                    int nd = d + cost_[j] * (dx != 0 && dy != 0 ? 14 : 10);
                    if (nd < dist_[j]) {
                        dist_[j] = nd;
                        open.push({nd, j});
                    }
                }
        }
    }

    // The road cell furthest along the road from (x, y).
    int Farthest(int x, int y) {
        if (!Inside(x, y))
            return sources_.empty() ? 0 : sources_[0];
        sources_ = {x + y * kSide};
        Field();
        int best = sources_[0];
        for (int i = 0; i < kCells; ++i)
            if (dist_[i] < kFar && dist_[i] > dist_[best])
                best = i;
        sources_.clear();
        return best;
    }

    // Off the road: head for the nearest cell that has a way on.
    void Nearest(int &x, int &y) {
        int bx = x, by = y, best = kFar;
        for (int r = 1; r <= 6 && best >= kFar; ++r)
            for (int dx = -r; dx <= r; ++dx)
                for (int dy = -r; dy <= r; ++dy)
                    if (Dist(x + dx, y + dy) < best) {
                        best = Dist(x + dx, y + dy);
                        bx = x + dx;
                        by = y + dy;
                    }
        x = bx;
        y = by;
    }

    c_MyApp &app_;
    std::vector<int> cost_;
    std::vector<int> dist_;
    std::vector<int> sources_;
    bool costsReady_ = false;
    int cruise_ = -1;

public:
    // The grid changes with every stage: call before driving a new one.
    void NewStage() {
        costsReady_ = false;
        sources_.clear();
        cruise_ = -1;
    }
};
