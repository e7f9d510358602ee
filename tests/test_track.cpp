// Track maps and track building: which map a stage plays, how the grid is
// laid out from it, that a stage always builds the same, and that the
// spinner search ends on stages that ask for more spinners than there is road.
#include <algorithm>
#include <cstdlib>
#include <set>
#include <utility>
#include <vector>

#include "support/game_fixture.h"

namespace {

using A = c_MyApp;
using CellSet = std::set<std::pair<int, int>>;

bool IsRoad(float t) {
    return t >= 1 && t <= 8;
}
bool IsVerge(float t) {
    return t == 9 || t == 10;
}
bool IsLine(float t) {
    return t >= 13 && t <= 16;
}

class TrackTest : public GameTest {
protected:
    void Build(int course, int stage) {
        app->course = course;
        app->p_BuildTrack(stage);
    }
    float Tile(int x, int y) { return app->p_Grid(x, y, A::kTile); }
    float Marker(int x, int y) { return app->p_Grid(x, y, A::kMarker); }
    float Kart(int slot) { return app->players[slot]; }
    CellSet CellsMarked(float marker) {
        CellSet cells;
        for (int x = 0; x < A::kGridSize; ++x)
            for (int y = 0; y < A::kGridSize; ++y)
                if (Marker(x, y) == marker)
                    cells.insert({x, y});
        return cells;
    }
    bool NearStart(int x, int y) {
        return std::abs(x - static_cast<int>(Kart(A::kCellX))) < 8 &&
               std::abs(y - static_cast<int>(Kart(A::kCellY))) < 8;
    }
    int FreeRoadAwayFromStart() {
        int n = 0;
        for (int x = 0; x < A::kGridSize - 1; ++x)
            for (int y = 0; y < A::kGridSize - 1; ++y)
                if (IsRoad(Tile(x, y)) && Marker(x, y) == 0 && !NearStart(x, y))
                    ++n;
        return n;
    }
};

// --- the maps ----------------------------------------------------------------

struct MapFacts {
    int map;
    int trackChars; // '1' and '2'
    int startRow, startColumn;
};

const MapFacts kMaps[] = {
    {0, 34, 13, 15}, {1, 58, 17, 19}, {2, 104, 25, 20}, {3, 70, 7, 17},   {4, 60, 15, 10},
    {5, 28, 19, 15}, {6, 60, 9, 18},  {7, 88, 11, 7},   {8, 104, 25, 15},
};

TEST(TrackMaps, EveryMapIsAWellFormedLoopOfTrack) {
    for (const MapFacts &m : kMaps) {
        SCOPED_TRACE(m.map);
        std::string_view t = A::p_GetTrack(m.map);
        ASSERT_EQ(t.size(), 1024u);
        int track = 0, starts = 0;
        for (int i = 0; i < 32; ++i)
            for (int j = 0; j < 32; ++j) {
                char c = t[i * 32 + j];
                ASSERT_TRUE(c == '0' || c == '1' || c == '2') << i << "," << j;
                if (c == '0')
                    continue;
                ++track;
                EXPECT_TRUE(i >= 2 && i <= 29 && j >= 2 && j <= 29) << i << "," << j;
                // Every piece of track joins on to at least two others.
                int joins = (t[(i - 1) * 32 + j] != '0') + (t[(i + 1) * 32 + j] != '0') +
                            (t[i * 32 + j - 1] != '0') + (t[i * 32 + j + 1] != '0') +
                            (t[(i - 1) * 32 + j - 1] != '0') + (t[(i - 1) * 32 + j + 1] != '0') +
                            (t[(i + 1) * 32 + j - 1] != '0') + (t[(i + 1) * 32 + j + 1] != '0');
                EXPECT_GE(joins, 2) << i << "," << j;
                if (c == '2') {
                    ++starts;
                    EXPECT_EQ(i, m.startRow);
                    EXPECT_EQ(j, m.startColumn);
                    // The line sits on a horizontal run with grass below it.
                    EXPECT_NE(t[i * 32 + j - 1], '0');
                    EXPECT_NE(t[i * 32 + j + 1], '0');
                    EXPECT_EQ(t[(i + 1) * 32 + j], '0');
                }
            }
        EXPECT_EQ(track, m.trackChars);
        EXPECT_EQ(starts, 1);
    }
}

TEST(TrackMaps, NumbersWrapByTruncatingRemainder) {
    const struct {
        int n;
        int map; // -1: no map
    } cases[] = {{0, 0}, {8, 8}, {9, 0}, {17, 8}, {22, 4}, {-9, 0}, {-18, 0}, {-1, -1}, {-10, -1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.n);
        if (c.map < 0) {
            EXPECT_TRUE(A::p_GetTrack(c.n).empty());
        } else {
            EXPECT_EQ(A::p_GetTrack(c.n), A::p_GetTrack(c.map));
        }
    }
    for (int a = 0; a < 9; ++a)
        for (int b = a + 1; b < 9; ++b)
            EXPECT_NE(A::p_GetTrack(a), A::p_GetTrack(b)) << a << " " << b;
}

// --- the examples of a few stages ---------------------------------------------

struct StageExample {
    int course, stage;
    int kartX, kartY;
    int starsNeeded;
    std::vector<std::pair<int, int>> spinners; // in the order they are placed
};

TEST_F(TrackTest, StagesBuildTheirKnownLayouts) {
    const StageExample examples[] = {
        {1, 1, 60, 54, 6, {}},
        {1, 2, 60, 54, 8, {{52, 71}, {39, 75}, {38, 63}}},
        {2, 1, 40, 62, 10, {{43, 75}, {76, 61}, {51, 80}, {77, 62}}},
        {3, 1, 60, 54, 14, {{47, 72}, {67, 74}, {39, 57}, {40, 76}, {88, 64}, {37, 70}}},
    };
    for (const StageExample &e : examples) {
        SCOPED_TRACE(testing::Message() << "course " << e.course << " stage " << e.stage);
        Build(e.course, e.stage);
        EXPECT_EQ(Kart(A::kCellX), e.kartX);
        EXPECT_EQ(Kart(A::kCellY), e.kartY);
        EXPECT_EQ(Kart(A::kHeading), 90);
        EXPECT_EQ(Kart(A::kStarsNeeded), e.starsNeeded);
        // The line is the column right of the start cell over the four core
        // rows; its middle two cells are the goal.
        for (int y = e.kartY - 2; y <= e.kartY + 1; ++y)
            EXPECT_TRUE(IsLine(Tile(e.kartX + 1, y))) << y;
        EXPECT_EQ(CellsMarked(A::kMarkGoal),
                  (CellSet{{e.kartX + 1, e.kartY - 1}, {e.kartX + 1, e.kartY}}));
        EXPECT_EQ(CellsMarked(A::kMarkSpinner), CellSet(e.spinners.begin(), e.spinners.end()));
    }
}

TEST_F(TrackTest, LineTilesOfCourseTwoStageOne) {
    Build(2, 1);
    EXPECT_EQ(Tile(41, 60), 13);
    EXPECT_EQ(Tile(41, 61), 14);
    EXPECT_EQ(Tile(41, 62), 16);
    EXPECT_EQ(Tile(41, 63), 13);
}

TEST_F(TrackTest, SpinnersAreOnRoadAwayFromTheStartWithTheirSpin) {
    Build(3, 1);
    for (auto [x, y] : CellsMarked(A::kMarkSpinner)) {
        SCOPED_TRACE(testing::Message() << x << "," << y);
        EXPECT_TRUE(IsRoad(Tile(x, y)));
        EXPECT_FALSE(NearStart(x, y));
        float angle = app->p_Grid(x, y, A::kSpinAngle);
        float rate = std::abs(app->p_Grid(x, y, A::kSpinRate));
        EXPECT_TRUE(angle >= 0 && angle < 360) << angle;
        EXPECT_TRUE(rate >= 0.5f && rate < 1.5f) << rate;
    }
}

// --- map choice per course ------------------------------------------------------

TEST_F(TrackTest, EachCoursePlaysItsSequenceOfMaps) {
    const struct {
        int course;
        int maps[9]; // stages 1..9
    } sequences[] = {
        {1, {0, 0, 5, 8, 2, 5, 8, 2, 5}},
        {2, {4, 7, 1, 4, 7, 1, 4, 7, 1}},
        {3, {0, 3, 6, 0, 3, 6, 0, 3, 6}},
    };
    for (const auto &s : sequences) {
        for (int stage = 1; stage <= 9; ++stage) {
            const int map = s.maps[stage - 1];
            SCOPED_TRACE(testing::Message()
                         << "course " << s.course << " stage " << stage << " map " << map);
            Build(s.course, stage);
            EXPECT_EQ(Kart(A::kCellX), 4 * kMaps[map].startColumn);
            EXPECT_EQ(Kart(A::kCellY), 4 * kMaps[map].startRow + 2);
            // The grid follows the map: track cores are driveable, cores of
            // map cells far from any track are grass.
            std::string_view t = A::p_GetTrack(map);
            for (int i = 2; i <= 29; ++i)
                for (int j = 2; j <= 29; ++j) {
                    float core = Tile(4 * j + 1, 4 * i + 1);
                    bool lonely = true;
                    for (int di = -1; di <= 1; ++di)
                        for (int dj = -1; dj <= 1; ++dj)
                            lonely = lonely && t[(i + di) * 32 + j + dj] == '0';
                    if (t[i * 32 + j] != '0') {
                        ASSERT_TRUE(IsRoad(core) || IsLine(core)) << i << "," << j;
                    } else if (lonely) {
                        ASSERT_EQ(core, 0) << i << "," << j;
                    }
                }
        }
    }
}

// --- what every build lays down ---------------------------------------------------

TEST_F(TrackTest, EveryMapBuildsRoadVergeAndLineConsistently) {
    // Between them these stages play all nine maps.
    const struct {
        int course, stage, spinners;
    } stages[] = {{1, 1, 0}, {1, 3, 4}, {1, 4, 5}, {1, 5, 6}, {2, 1, 4},
                  {2, 2, 6}, {2, 3, 8}, {3, 2, 9}, {3, 3, 12}};
    for (auto [course, stage, expectedSpinners] : stages) {
        SCOPED_TRACE(testing::Message() << "course " << course << " stage " << stage);
        Build(course, stage);
        const int kx = static_cast<int>(Kart(A::kCellX));
        const int ky = static_cast<int>(Kart(A::kCellY));
        EXPECT_TRUE(IsRoad(Tile(kx, ky)));
        int spinners = 0;
        for (int x = 0; x < A::kGridSize; ++x) {
            for (int y = 0; y < A::kGridSize; ++y) {
                const float t = Tile(x, y);
                const float m = Marker(x, y);
                ASSERT_TRUE(t == 0 || IsRoad(t) || IsVerge(t) || IsLine(t)) << x << "," << y;
                if (x < 2 || x > 125 || y < 2 || y > 125) {
                    ASSERT_EQ(t, 0);
                }
                // Road tiles alternate between the two sets like a checkerboard.
                if (IsRoad(t)) {
                    ASSERT_EQ(t >= 5, (x + y) % 2 == 0) << x << "," << y;
                }
                // Line tiles are exactly the four cells right of the start.
                ASSERT_EQ(IsLine(t), x == kx + 1 && y >= ky - 2 && y <= ky + 1);
                // A verge is next to track; grass never is.
                bool besideTrack = false;
                for (int dx = -1; dx <= 1; ++dx)
                    for (int dy = -1; dy <= 1; ++dy) {
                        int nx = x + dx, ny = y + dy;
                        if (nx >= 0 && nx < A::kGridSize && ny >= 0 && ny < A::kGridSize)
                            besideTrack =
                                besideTrack || IsRoad(Tile(nx, ny)) || IsLine(Tile(nx, ny));
                    }
                if (t == 0) {
                    ASSERT_FALSE(besideTrack) << x << "," << y;
                }
                if (IsVerge(t)) {
                    ASSERT_TRUE(besideTrack) << x << "," << y;
                }
                ASSERT_TRUE(m == 0 || m == A::kMarkSpinner || m == A::kMarkGoal);
                spinners += m == A::kMarkSpinner;
                for (int s : {1, 2, 4, 7, 8, 9})
                    ASSERT_EQ(app->p_Grid(x, y, s), 0);
                if (m != A::kMarkSpinner) {
                    ASSERT_EQ(app->p_Grid(x, y, A::kSpinAngle), 0);
                    ASSERT_EQ(app->p_Grid(x, y, A::kSpinRate), 0);
                }
            }
        }
        EXPECT_EQ(spinners, expectedSpinners);
    }
}

TEST_F(TrackTest, RunsOneEmptyMapCellApartAreSeparatedByTwoVergeCells) {
    Build(2, 3); // map 1: parallel runs one map cell apart both ways
    // Rows 17 and 19 of the map at column 11: grid column 45.
    EXPECT_TRUE(IsRoad(Tile(45, 72)));
    EXPECT_TRUE(IsVerge(Tile(45, 73)));
    EXPECT_TRUE(IsVerge(Tile(45, 74)));
    EXPECT_TRUE(IsRoad(Tile(45, 75)));
    // Columns 14 and 16 of the map at row 15: grid row 61.
    EXPECT_TRUE(IsRoad(Tile(60, 61)));
    EXPECT_TRUE(IsVerge(Tile(61, 61)));
    EXPECT_TRUE(IsVerge(Tile(62, 61)));
    EXPECT_TRUE(IsRoad(Tile(63, 61)));
}

TEST_F(TrackTest, KartRecordStartsEveryStageAfresh) {
    app->course = 2;
    for (int s = 0; s < 512; ++s)
        app->players[s] = 7;
    app->p_BuildTrack(4);
    for (int s = 0; s < 500; ++s) {
        float expected = 0;
        switch (s) {
        case A::kCellX:
            expected = 40;
            break;
        case A::kCellY:
            expected = 62;
            break;
        case A::kHeading:
            expected = 90;
            break;
        case A::kCountdown:
            expected = 360;
            break;
        case A::kTimeLeft:
            expected = 18000;
            break;
        case A::kStarsNeeded:
            expected = 16;
            break;
        default:
            break;
        }
        EXPECT_EQ(app->players[s], expected) << "slot " << s;
    }
    for (int s = 500; s < 512; ++s)
        EXPECT_EQ(app->players[s], 7) << "slot " << s;
}

TEST_F(TrackTest, StarsNeededGrowsByTwoPerStageUpToFifty) {
    const struct {
        int course, stage, needed;
    } cases[] = {{1, 1, 6},   {1, 22, 48}, {1, 23, 50}, {2, 20, 48}, {2, 21, 50},
                 {3, 18, 48}, {3, 19, 50}, {3, 20, 50}, {3, 400, 50}};
    for (const auto &c : cases) {
        Build(c.course, c.stage);
        EXPECT_EQ(Kart(A::kStarsNeeded), c.needed) << c.course << "/" << c.stage;
    }
}

TEST_F(TrackTest, SameStageBuildsTheSameWhateverRanBefore) {
    Build(2, 3);
    const std::vector<float> grid = app->trackGrid;
    const std::vector<float> kart(app->players.begin(), app->players.begin() + 500);
    const std::vector<float> trail = app->starTrail;
    const uint32_t seedAfter = Seed;

    // Other builds, a dirty trail, a moved history and a scrambled generator.
    Build(3, 5);
    Build(1, 2);
    for (float &f : app->starTrail)
        f = 3;
    for (int k = 0; k < 100; ++k)
        Rnd();
    app->positionHistory[4999] = 12;
    const std::vector<float> history = app->positionHistory;

    Build(2, 3);
    EXPECT_EQ(app->trackGrid, grid);
    EXPECT_EQ(std::vector<float>(app->players.begin(), app->players.begin() + 500), kart);
    EXPECT_TRUE(std::equal(trail.begin(), trail.begin() + 510, app->starTrail.begin()));
    EXPECT_EQ(Seed, seedAfter);
    // The position history carries over from the previous stage.
    EXPECT_EQ(app->positionHistory, history);
}

// --- stages that ask for more spinners than there is road ----------------------------

TEST_F(TrackTest, SpinnersStopWhenTheRoadIsUsedUp) {
    const struct {
        int course, stage;
        bool runsOut; // asks for more spinners than there are free road cells
    } cases[] = {
        {3, 237, false}, // the deepest stage of course 3 that gets all of them
        {3, 238, true},  // the first stage of any course that runs out
        {1, 578, false}, {1, 579, true}, {2, 620, false}, {2, 621, true}, {3, 100000, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "course " << c.course << " stage " << c.stage);
        Build(c.course, c.stage);
        const int wanted = c.course * (c.stage + 1);
        const int placed = static_cast<int>(CellsMarked(A::kMarkSpinner).size());
        if (c.runsOut) {
            EXPECT_LT(placed, wanted);
            EXPECT_EQ(FreeRoadAwayFromStart(), 0);
        } else {
            EXPECT_EQ(placed, wanted);
        }
        for (auto [x, y] : CellsMarked(A::kMarkSpinner)) {
            EXPECT_TRUE(IsRoad(Tile(x, y)));
            EXPECT_FALSE(NearStart(x, y));
        }
    }
}

} // namespace
