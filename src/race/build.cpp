// The track builder: expands a stage's map into the world grid, lays the
// road tiles, verges and start/goal line, scatters the spinners and resets
// the kart record. The generator is seeded from the course and the stage, so
// every build of the same stage gives the same layout; the order of the
// random draws below is therefore part of the game.
#include <algorithm>
#include <cstdlib>

#include "app/c_MyApp.h"

namespace {

constexpr int kMapSide = 32;
// Tiles: road 1..8, verge 9..10, line 13..16. While building, the map's
// track is stamped as 1 and the line as 2 (outer rows) and 26 (goal rows).
constexpr float kStampTrack = 1.0f;
constexpr float kStampLine = 2.0f;
constexpr float kStampGoal = 26.0f;
// The tile pick factor is the single-precision 3.9.
constexpr float kTilePick = 3.9f;
// Spinners keep clear of the 15 x 15 cells around the kart's start.
constexpr int kStartClearance = 8;
// A spinner search draws two numbers per try, so the tries walk the
// generator's state in steps of two: after 2^31 tries the sequence repeats
// and no further try can find anything new.
constexpr long long kSpinnerTryLimit = 1LL << 31;

int TileDraw() {
    return p_Trunc(Rnd() * kTilePick + 1.0f);
}

bool IsTrackChar(char c) {
    return c == '1' || c == '2' || c == '3';
}

} // namespace

int c_MyApp::p_BuildTrack(int stage) {
    const int c = course;
    const int n = stage;

    // The stage's map.
    int m = 3 * n + 5 * c;
    if (c == 1 && n <= 2)
        m = 0;
    std::string_view map = p_GetTrack(m);

    // A fresh grid, trail and kart record.
    std::fill(trackGrid.begin(), trackGrid.end(), 0.0f);
    std::fill(starTrail.begin(), starTrail.begin() + kTrailEntries * kTrailFloats, 0.0f);
    std::fill(players.begin(), players.begin() + 500, 0.0f);
    starsOnTrack = 0;
    players[kCellX] = 64;
    players[kCellY] = 64;
    players[kHeading] = 90;
    players[kCountdown] = 360;
    players[kTimeLeft] = 18000; // five minutes

    Seed = static_cast<uint32_t>(c) * 12345u + static_cast<uint32_t>(n) * 7u;
    for (int k = 0; k < 51; ++k)
        Rnd();

    int needed = 2 * n + 4 * c;
    players[kStarsNeeded] = needed > 49 ? 50 : needed;

    // Stamp the track: every track character becomes a 6 x 6 block of cells
    // without its corners; the start character also carries the line.
    for (int i = 0; i < kMapSide; ++i) {
        for (int j = 0; j < kMapSide; ++j) {
            size_t at = static_cast<size_t>(i * kMapSide + j);
            char ch = at < map.size() ? map[at] : '0';
            if (!IsTrackChar(ch) || i < 2 || i > 29 || j < 2 || j > 29)
                continue;
            for (int x = 4 * j - 1; x <= 4 * j + 4; ++x) {
                for (int y = 4 * i - 1; y <= 4 * i + 4; ++y) {
                    bool cornerX = x == 4 * j - 1 || x == 4 * j + 4;
                    bool cornerY = y == 4 * i - 1 || y == 4 * i + 4;
                    if (!(cornerX && cornerY))
                        p_Grid(x, y, kTile) = kStampTrack;
                }
            }
            if (ch == '2') {
                p_Grid(4 * j + 1, 4 * i, kTile) = kStampLine;
                p_Grid(4 * j + 1, 4 * i + 3, kTile) = kStampLine;
                p_Grid(4 * j + 1, 4 * i + 1, kTile) = kStampGoal;
                p_Grid(4 * j + 1, 4 * i + 2, kTile) = kStampGoal;
                players[kCellX] = static_cast<float>(4 * j);
                players[kCellY] = static_cast<float>(4 * i + 2);
                players[kHeading] = 90;
            }
        }
    }

    // Verges: grass next to track or line. Every neighbour that counts makes
    // a draw, and the last one decides between the two verge tiles.
    for (int x = 2; x <= 125; ++x) {
        for (int y = 2; y <= 125; ++y) {
            if (p_Grid(x, y, kTile) != 0.0f)
                continue;
            float h = 0;
            for (int xx = x - 1; xx <= x + 1; ++xx) {
                for (int yy = y - 1; yy <= y + 1; ++yy) {
                    float v = p_Grid(xx, yy, kTile);
                    if (v > 0 && v < 8)
                        h = static_cast<float>(p_Trunc(Rnd() * 2.0f + 9.0f));
                    if (v > 15 && v < 47)
                        h = static_cast<float>(p_Trunc(Rnd() * 2.0f + 9.0f));
                }
            }
            p_Grid(x, y, kTile) = h;
        }
    }

    // Tile pictures: line tiles 13..16, road tiles 1..4 and 5..8 as a
    // checkerboard, and the goal-line markers.
    for (int x = 0; x < kGridSize; ++x) {
        for (int y = 0; y < kGridSize; ++y) {
            p_Grid(x, y, kMarker) = 0;
            if (x < 2 || x > 125 || y < 2 || y > 125)
                continue;
            float &tile = p_Grid(x, y, kTile);
            int v = p_Trunc(tile);
            if (v == 2 || v == 3) {
                v = TileDraw() + 12;
                tile = static_cast<float>(v);
            }
            if (v == 1) {
                v = TileDraw();
                if ((x + y) % 2 == 0)
                    v += 4;
                tile = static_cast<float>(v);
            }
            if (v == 46) {
                v = TileDraw() + 12;
                tile = static_cast<float>(v);
                p_Grid(x, y, kMarker) = kMarkOther;
            }
            if (v == 26 || v == 36) {
                tile = static_cast<float>(TileDraw() + 12);
                p_Grid(x, y, kMarker) = kMarkGoal;
            }
        }
    }

    // Spinners on free road cells away from the start. A long game asks for
    // more spinners than a map has road, so the free cells are counted first
    // and placing stops once none is left; while a cell is left, the search
    // draws exactly as it always has.
    int count = c * (n + 1);
    if (c == 1 && n == 1)
        count = 0;
    const int startX = p_Trunc(players[kCellX]);
    const int startY = p_Trunc(players[kCellY]);
    auto nearStart = [&](int gx, int gy) {
        return std::abs(gx - startX) < kStartClearance && std::abs(gy - startY) < kStartClearance;
    };
    auto isFreeRoad = [&](int gx, int gy) {
        float t = p_Grid(gx, gy, kTile);
        return t > 0 && t < 9 && p_Grid(gx, gy, kMarker) == 0;
    };
    int freeCells = 0;
    if (count > 0) {
        // A draw of int(r * 127) reaches cells 0..126 only.
        for (int gx = 0; gx < kGridSize - 1; ++gx)
            for (int gy = 0; gy < kGridSize - 1; ++gy)
                if (!nearStart(gx, gy) && isFreeRoad(gx, gy))
                    ++freeCells;
    }
    for (int s = 0; s < count && freeCells > 0; ++s) {
        long long tries = 0;
        for (; tries < kSpinnerTryLimit; ++tries) {
            int gx = p_Trunc(Rnd() * 127.0f);
            int gy = p_Trunc(Rnd() * 127.0f);
            if (nearStart(gx, gy) || !isFreeRoad(gx, gy))
                continue;
            p_Grid(gx, gy, kMarker) = kMarkSpinner;
            p_Grid(gx, gy, kSpinAngle) = Rnd() * 360.0f;
            p_Grid(gx, gy, kSpinRate) = Rnd() + 0.5f;
            if (Rnd() * 5.0f < 2.5f)
                p_Grid(gx, gy, kSpinRate) = -(Rnd() + 0.5f);
            --freeCells;
            break;
        }
        if (tries == kSpinnerTryLimit)
            break; // the draws would only repeat themselves
    }
    return 0;
}
