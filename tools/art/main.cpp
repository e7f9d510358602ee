// Draws every picture of the game into the data folder given on the command
// line. Each sheet and resolution is an independent job, so they are spread
// over a few threads; the output does not depend on their order.
#include "app_icon.h"
#include "art.h"

#include <stb/stb_image_write.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DATA_DIR\n", argv[0]);
        return 2;
    }
    const std::string outDir = argv[1];

    // Fixed settings so the same source always gives the same bytes.
    stbi_write_png_compression_level = 8;
    stbi_write_force_png_filter = -1;

    std::vector<art::Sheet> sheets;
    for (auto group :
         {art::RaceSheets, art::AppIconSheets, art::FontSheets, art::UiSheets, art::BrandSheets}) {
        for (auto &s : group())
            sheets.push_back(std::move(s));
    }
    struct Job {
        const art::Sheet *sheet;
        int scale;
        double cost;
    };
    std::vector<Job> jobs;
    for (const auto &s : sheets) {
        for (int scale : s.scales)
            jobs.push_back({&s, scale, double(s.frameW) * s.frameH * s.frames * scale * scale});
    }
    // Biggest first keeps the threads evenly busy.
    std::stable_sort(jobs.begin(), jobs.end(),
                     [](const Job &a, const Job &b) { return a.cost > b.cost; });

    std::atomic<size_t> next{0};
    std::atomic<int> failures{0};
    auto worker = [&] {
        for (size_t i = next++; i < jobs.size(); i = next++) {
            if (!art::RenderSheet(*jobs[i].sheet, jobs[i].scale, outDir)) {
                std::fprintf(stderr, "cannot write %s\n",
                             art::FileName(*jobs[i].sheet, jobs[i].scale).c_str());
                ++failures;
            }
        }
    };
    const unsigned count = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < count; ++t)
        threads.emplace_back(worker);
    for (auto &t : threads)
        t.join();
    if (!art::WriteAppIconSvg(outDir)) {
        std::fprintf(stderr, "cannot write icons/tarvolo.svg\n");
        ++failures;
    }
    return failures == 0 ? 0 : 1;
}
