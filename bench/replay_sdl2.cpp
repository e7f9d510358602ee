// The recorded frames replayed through SDL2's renderer, as a developer would
// draw them with it: one SDL_RenderCopyEx per picture, SDL_RenderFillRect for
// rectangles, SDL_RenderGeometry for ellipses, the blend mode set per
// command, linear filtering, no vsync. Same command line as replay_sfml.
#include <SDL2/SDL.h>

#include <cmath>
#include <map>

#include "replay_peer.h"

extern "C" {
// With C linkage the linker matches these by name alone, so the signatures must be kept equal to
// stb_image's by hand.
unsigned char *stbi_load(char const *filename, int *x, int *y, int *comp, int req_comp);
void stbi_image_free(void *retval_from_stbi_load);
}

namespace {

// The texture is a bare pointer: erasing a Picture from the map frees nothing, so Load destroys
// each texture itself before clearing. w and h are the whole sheet's size, frameW and frameH one
// frame's.
struct Picture {
    SDL_Texture *texture = nullptr;
    int w = 0, h = 0, frameW = 0, frameH = 0;
    bool mid = false;
};

// Load needs the renderer made by Open, and Draw looks pictures up in the slots Load filled. There
// is no base class: the type goes to bench::RunPeer as a template argument, so its method names
// and signatures must stay in step with SfmlPeer's.
struct SdlPeer {
    SDL_Window *window = nullptr;
    SDL_Renderer *renderer = nullptr;
    std::map<int, Picture> slots;
    std::vector<SDL_Vertex> fan;

    bool Open(int w, int h) {
        // SDL reads the vsync and batching hints when the renderer is created and the scale
        // quality when a texture is, so they are set before both; later changes would not reach
        // what already exists.
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
        SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
        // Batched: the renderer queues draws and sends them in as few calls
        // as it can, as ours does.
        SDL_SetHint(SDL_HINT_RENDER_BATCHING, "1");
        if (SDL_Init(SDL_INIT_VIDEO) != 0) {
            std::fprintf(stderr, "replay_sdl2: %s\n", SDL_GetError());
            return false;
        }
        window = SDL_CreateWindow("Tarvolo replay (SDL2)", 0, 0, w, h, SDL_WINDOW_SHOWN);
        if (window != nullptr)
            renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
        if (renderer == nullptr) {
            std::fprintf(stderr, "replay_sdl2: %s\n", SDL_GetError());
            return false;
        }
        SDL_RendererInfo info;
        SDL_GetRendererInfo(renderer, &info);
        std::fprintf(stderr, "replay_sdl2: renderer %s\n", info.name);
        return true;
    }

    bool Load(const std::string &dataDir, const bench::RecordedFrame &rec) {
        for (auto &s : slots)
            SDL_DestroyTexture(s.second.texture);
        slots.clear();
        for (const bench::SlotFile &s : rec.slots) {
            std::string path = dataDir + "/" + s.file;
            int w = 0, h = 0, comp = 0;
            unsigned char *px = stbi_load(path.c_str(), &w, &h, &comp, 4);
            if (px == nullptr) {
                std::fprintf(stderr, "replay_sdl2: cannot read %s\n", path.c_str());
                return false;
            }
            Picture p;
            // stbi_load was asked for four channels whatever the file holds, so a row is w * 4
            // bytes: 1024 for a sheet 256 wide. The bytes run R, G, B, A, which is what ABGR8888
            // means on a little-endian machine.
            p.texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ABGR8888,
                                          SDL_TEXTUREACCESS_STATIC, w, h);
            SDL_UpdateTexture(p.texture, nullptr, px, w * 4);
            stbi_image_free(px);
            p.w = w;
            p.h = h;
            p.frameW = s.frameW;
            p.frameH = s.frameH;
            p.mid = (s.flags & 1) != 0;
            slots[s.slot] = p;
        }
        return true;
    }

    void Draw(const bench::DeviceFrame &frame) {
        size_t first = 0;
        if (frame.opaqueBackground) {
            SDL_SetRenderDrawColor(renderer, frame.back[0], frame.back[1], frame.back[2], 255);
            SDL_RenderClear(renderer);
            // The clear takes the place of op 0, so drawing starts at the op after it.
            first = 1;
        }
        for (size_t i = first; i < frame.ops.size(); ++i) {
            const bench::Op &op = frame.ops[i];
            SDL_BlendMode mode = op.additive ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_BLEND;
            switch (op.kind) {
            case bench::Op::Rect: {
                SDL_SetRenderDrawBlendMode(renderer, mode);
                SDL_SetRenderDrawColor(renderer, op.r, op.g, op.b, op.a);
                SDL_FRect box = {op.x, op.y, op.w, op.h};
                SDL_RenderFillRectF(renderer, &box);
                break;
            }
            case bench::Op::Line:
                SDL_SetRenderDrawBlendMode(renderer, mode);
                SDL_SetRenderDrawColor(renderer, op.r, op.g, op.b, op.a);
                // For a line, w and h hold the end point, not a size.
                SDL_RenderDrawLineF(renderer, op.x, op.y, op.w, op.h);
                break;
            case bench::Op::Oval: {
                SDL_SetRenderDrawBlendMode(renderer, mode);
                // The radius drops the sign of the size but the centre keeps it: x 100 with w -40
                // gives rx 20 and cx 80.
                float rx = std::fabs(op.w) * 0.5f, ry = std::fabs(op.h) * 0.5f;
                float cx = op.x + op.w * 0.5f, cy = op.y + op.h * 0.5f;
                int n = bench::OvalEdges(rx > ry ? rx : ry);
                fan.clear();
                SDL_Color c = {op.r, op.g, op.b, op.a};
                // Without indices SDL_RenderGeometry wants separate triangles, so each edge
                // repeats the centre, 3 * n vertices in all. With n = 4 the first triangle joins
                // the centre, (cx + rx, cy) and (cx, cy + ry).
                for (int k = 0; k < n; ++k) {
                    float a0 = 2 * float(M_PI) * float(k) / float(n);
                    float a1 = 2 * float(M_PI) * float(k + 1) / float(n);
                    fan.push_back({{cx, cy}, c, {0, 0}});
                    fan.push_back({{cx + rx * std::cos(a0), cy + ry * std::sin(a0)}, c, {0, 0}});
                    fan.push_back({{cx + rx * std::cos(a1), cy + ry * std::sin(a1)}, c, {0, 0}});
                }
                SDL_RenderGeometry(renderer, nullptr, fan.data(), int(fan.size()), nullptr, 0);
                break;
            }
            case bench::Op::Image: {
                auto it = slots.find(op.slot);
                // The break leaves only the switch: an op whose slot has no picture is skipped and
                // the frame goes on.
                if (it == slots.end())
                    break;
                const Picture &p = it->second;
                int fx = 0, fy = 0;
                bench::FrameCorner(p.w, p.frameW, p.frameH, op.frame, fx, fy);
                SDL_Rect src = {fx, fy, p.frameW, p.frameH};
                // The size takes the scale's magnitude and the flip its sign. A frame 32 wide with
                // mid set, at x 100 and scaleX -1.5, gives dw 48 and hx 24: a mirrored box from 76
                // to 124.
                float dw = float(p.frameW) * std::fabs(op.scaleX);
                float dh = float(p.frameH) * std::fabs(op.scaleY);
                float hx = p.mid ? dw * 0.5f : 0, hy = p.mid ? dh * 0.5f : 0;
                SDL_FRect dst = {op.x - hx, op.y - hy, dw, dh};
                // The pivot is measured from dst's corner, so the picture turns about (op.x, op.y)
                // whether or not mid is set.
                SDL_FPoint centre = {hx, hy};
                int flip = (op.scaleX < 0 ? SDL_FLIP_HORIZONTAL : 0) |
                           (op.scaleY < 0 ? SDL_FLIP_VERTICAL : 0);
                // Copies blend by the texture's own mode, not the renderer's. Mode, tint and alpha
                // stay on the texture after a copy, so each op sets all three.
                SDL_SetTextureBlendMode(p.texture, mode);
                SDL_SetTextureColorMod(p.texture, op.r, op.g, op.b);
                SDL_SetTextureAlphaMod(p.texture, op.a);
                SDL_RenderCopyExF(renderer, p.texture, &src, &dst, -op.rotation, &centre,
                                  SDL_RendererFlip(flip));
                break;
            }
            }
        }
    }

    void Present() {
        SDL_PumpEvents();
        SDL_RenderPresent(renderer);
    }
};

} // namespace

int main(int argc, char **argv) {
    return bench::RunPeer<SdlPeer>("sdl2", argc, argv);
}
