// Image slots and the step-wise loader: one picture, the font or one sound
// per update, behind the loading screen.
#include "app/c_MyApp.h"
#include "assets/base_pictures.h"

namespace {

struct ImageSlot {
    int slot;
    const char *stem;
    int frameWidth, frameHeight, frames;
};

// The pictures the game loads, with their frame size at the base resolution.
const ImageSlot kImageTable[] = {
    {c_MyApp::kImgGfx, "gfx", 64, 64, 16},
    {c_MyApp::kImgTrack, "track", 32, 32, 64},
    {c_MyApp::kImgBadges, "BadgesA", 64, 64, 64},
    {c_MyApp::kImgTestcard, "common/Testcard_Circle", 256, 256, 1},
    {c_MyApp::kImgMakerLogo, "common/WexoLogo", 256, 256, 1},
    {c_MyApp::kImgDpad, "common/dpad", 32, 32, 16},
    {c_MyApp::kImgButtons, "common/Buttons", 64, 64, 16},
    {c_MyApp::kImgParts, "parts", 8, 8, 256},
    {c_MyApp::kImgIcons, "common/icons", 32, 32, 16},
    {c_MyApp::kImgLogo, "logo", 256, 128, 1},
    {c_MyApp::kImgMenu, "menu", 256, 256, 4},
};

const char *const kFontStem = "fonts/editundo";
constexpr int kFontAdvance = 7;
constexpr int kFontLineHeight = 10;

// What each loader step does: an image slot, the font, or a sound slot
// (then, for step 1, a second sound).
struct Step {
    int image; // image slot, or 0
    bool font;
    int sound; // sound slot, or 0
};

const Step kSteps[27] = {
    {0, false, 0}, // no step 0
    {c_MyApp::kImgIcons, false, 96},
    {c_MyApp::kImgButtons, false, 0},
    {c_MyApp::kImgDpad, false, 0},
    {c_MyApp::kImgMakerLogo, false, 0}, // and the logo sound, once per run
    {c_MyApp::kImgTestcard, false, 0},
    {0, true, 0},
    {0, false, 1},
    {0, false, 95},
    {0, false, 98},
    {0, false, 99},
    {c_MyApp::kImgMenu, false, 0},
    {c_MyApp::kImgLogo, false, 0},
    {c_MyApp::kImgParts, false, 0},
    {c_MyApp::kImgBadges, false, 0},
    {c_MyApp::kImgGfx, false, 0},
    {c_MyApp::kImgTrack, false, 0},
    {0, false, 2},
    {0, false, 3},
    {0, false, 4},
    {0, false, 5},
    {0, false, 6},
    {0, false, 7},
    {0, false, 8},
    {0, false, 9},
    {0, false, 10},
    {0, false, 11},
};

const ImageSlot *FindImage(int slot) {
    for (const ImageSlot &row : kImageTable)
        if (row.slot == slot)
            return &row;
    return nullptr;
}

std::string FileName(std::string_view stem, int assetScale) {
    std::string name(stem);
    if (assetScale == 2)
        name += "-hd";
    else if (assetScale == 4)
        name += "-hd2";
    name += ".png";
    return name;
}

} // namespace

int c_MyApp::p_ChooseResolution() {
    const int w = DeviceWidth(), h = DeviceHeight();
    // A minimised window has no size to choose for: keep loading the set the
    // window had, or the cycle would mix two resolutions.
    if ((w <= 0 || h <= 0) && assetScale != 0)
        return 0;
    assetScale = 1;
    assetScaleInv = 1.0f;
    if (w > 630 || h > 630) {
        assetScale = 2;
        assetScaleInv = 0.5f;
    }
    if (w > 1230 || h > 1230) {
        assetScale = 4;
        assetScaleInv = 0.25f;
    }
    return 0;
}

int c_MyApp::p_LoadImg(int slot, std::string_view path, int frameWidth, int frameHeight,
                       int frameCount, int flags) {
    if (slot < 0 || slot >= kImageSlots)
        return 0;
    if (images[slot] != 0)
        FreeImage(images[slot]);
    images[slot] = 0;
    const int fw = frameWidth * assetScale, fh = frameHeight * assetScale;
    images[slot] = LoadImage(FileName(path, assetScale), fw, fh, frameCount, flags);
    imageInfo[3 * slot] = fw;
    imageInfo[3 * slot + 1] = fh;
    imageInfo[3 * slot + 2] = frameCount;
    return 0;
}

int c_MyApp::p_LoadFont(int slot, std::string_view path, int advance, int lineHeight) {
    if (slot < 0 || slot >= kImageSlots)
        return 0;
    if (images[slot] != 0)
        FreeImage(images[slot]);
    images[slot] = LoadImage(FileName(path, assetScale), 16 * assetScale, 16 * assetScale, 128,
                             IMAGE_MIDHANDLE);
    imageInfo[3 * slot] = advance;
    imageInfo[3 * slot + 1] = lineHeight;
    imageInfo[3 * slot + 2] = 128;
    fontSlot = slot;
    return 0;
}

int c_MyApp::p_Reload() {
    backRed = 0;
    backGreen = 0;
    backBlue = 0;
    backAlpha = 1.0f;
    p_ChooseResolution();
    const ImageSlot *logo = FindImage(kImgMakerLogo);
    p_LoadImg(logo->slot, logo->stem, logo->frameWidth, logo->frameHeight, logo->frames,
              IMAGE_MIDHANDLE);
    p_LoadFont(kImgFont, kFontStem, kFontAdvance, kFontLineHeight);
    loadStep = 1;
    return 0;
}

int c_MyApp::p_Loader() {
    p_ChooseResolution();
    const int step = loadStep;
    if (step == 1) {
        // The whole cycle's pictures are known now: let the platform decode
        // them ahead while the steps below take one per update.
        for (int s = 1; s <= 26; ++s)
            if (const ImageSlot *row = FindImage(kSteps[s].image))
                PrefetchImage(FileName(row->stem, assetScale), row->frameWidth * assetScale,
                              row->frameHeight * assetScale, row->frames);
        PrefetchImage(FileName(kFontStem, assetScale), 16 * assetScale, 16 * assetScale, 128);
    }
    if (step >= 1 && step <= 26) {
        const Step &what = kSteps[step];
        if (const ImageSlot *row = FindImage(what.image))
            p_LoadImg(row->slot, row->stem, row->frameWidth, row->frameHeight, row->frames,
                      IMAGE_MIDHANDLE);
        if (what.font)
            p_LoadFont(kImgFont, kFontStem, kFontAdvance, kFontLineHeight);
        if (what.sound != 0)
            p_LoadSFX(what.sound);
        if (step == 4 && logoSoundPlayed == 0) {
            p_PlaySFX(96, 1.0f, 1.0f, 0.0f);
            logoSoundPlayed = 1;
        }
        loadStep = step + 1;
    } else {
        loadStep = 0;
    }
    p_WaitStart(1);
    return 0;
}

std::vector<std::string> BasePictureFiles() {
    std::vector<std::string> files;
    for (const ImageSlot &row : kImageTable)
        files.push_back(FileName(row.stem, 1));
    files.push_back(FileName(kFontStem, 1));
    return files;
}
