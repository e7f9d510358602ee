// The recorded frames replayed through SFML 2.5's graphics module, as a
// developer would draw them with it: one sf::Sprite per picture, shapes for
// rectangles and ellipses, the blend mode per command, smooth textures, no
// vsync. Same command line as replay_sdl2.
#include <SFML/Graphics.hpp>

#include <cmath>
#include <map>
#include <memory>

#include "replay_peer.h"

namespace {

// The map owns the textures through the pointer, so clearing it frees them. Moving a Picture moves
// only the pointer, where moving an sf::Texture in SFML 2.5 would copy its pixels.
struct Picture {
    std::unique_ptr<sf::Texture> texture;
    int frameW = 0, frameH = 0;
    bool mid = false;
};

// rect and oval are reused from op to op, so each draw must set every property that varies. The
// oval's radius and origin are the exception: Open sets them once, and Draw relies on them.
struct SfmlPeer {
    std::unique_ptr<sf::RenderWindow> window;
    std::map<int, Picture> slots;
    sf::RectangleShape rect;
    sf::CircleShape oval;

    bool Open(int w, int h) {
        sf::ContextSettings settings(0, 0, 0, 2, 1);
        window = std::make_unique<sf::RenderWindow>(sf::VideoMode(unsigned(w), unsigned(h)),
                                                    "Tarvolo replay (SFML)", sf::Style::Titlebar,
                                                    settings);
        if (!window->isOpen())
            return false;
        window->setVerticalSyncEnabled(false);
        // A unit circle with its origin at its centre: its position is then the ellipse's centre,
        // and its scale the two radii in pixels. Without the origin, the position would be the
        // corner of its bounding box.
        oval.setRadius(1);
        oval.setOrigin(1, 1);
        return true;
    }

    bool Load(const std::string &dataDir, const bench::RecordedFrame &rec) {
        slots.clear();
        for (const bench::SlotFile &s : rec.slots) {
            Picture p;
            p.texture = std::make_unique<sf::Texture>();
            if (!p.texture->loadFromFile(dataDir + "/" + s.file))
                return false;
            // Smoothing is off by default in SFML; this gives the linear filtering the SDL2 replay
            // asks for by hint.
            p.texture->setSmooth(true);
            p.frameW = s.frameW;
            p.frameH = s.frameH;
            p.mid = (s.flags & 1) != 0;
            slots[s.slot] = std::move(p);
        }
        return true;
    }

    void Draw(const bench::DeviceFrame &frame) {
        size_t first = 0;
        if (frame.opaqueBackground) {
            window->clear(sf::Color(frame.back[0], frame.back[1], frame.back[2]));
            // The clear has taken the place of op 0.
            first = 1;
        }
        for (size_t i = first; i < frame.ops.size(); ++i) {
            const bench::Op &op = frame.ops[i];
            sf::RenderStates states(op.additive ? sf::BlendAdd : sf::BlendAlpha);
            sf::Color colour(op.r, op.g, op.b, op.a);
            switch (op.kind) {
            case bench::Op::Rect:
                rect.setPosition(op.x, op.y);
                rect.setSize({op.w, op.h});
                rect.setFillColor(colour);
                window->draw(rect, states);
                break;
            case bench::Op::Line: {
                // As in the SDL2 replay, a line's w and h are its end point.
                sf::Vertex line[2] = {sf::Vertex({op.x, op.y}, colour),
                                      sf::Vertex({op.w, op.h}, colour)};
                window->draw(line, 2, sf::Lines, states);
                break;
            }
            case bench::Op::Oval: {
                float rx = std::fabs(op.w) * 0.5f, ry = std::fabs(op.h) * 0.5f;
                oval.setPointCount(size_t(bench::OvalEdges(rx > ry ? rx : ry)));
                oval.setPosition(op.x + op.w * 0.5f, op.y + op.h * 0.5f);
                // An op 80 wide and 40 high scales the unit circle by 40 and 20. The edge count
                // above follows the larger radius, here 40.
                oval.setScale(rx, ry);
                oval.setFillColor(colour);
                window->draw(oval, states);
                break;
            }
            case bench::Op::Image: {
                auto it = slots.find(op.slot);
                if (it == slots.end())
                    break;
                const Picture &p = it->second;
                int fx = 0, fy = 0;
                bench::FrameCorner(int(p.texture->getSize().x), p.frameW, p.frameH, op.frame, fx,
                                   fy);
                sf::Sprite sprite(*p.texture, sf::IntRect(fx, fy, p.frameW, p.frameH));
                // The origin is in the frame's own pixels, before scaling, so half the unscaled
                // size is right: a frame 32 wide has origin 16, and at scale 1.5 its edges lie 24
                // either side of op.x.
                if (p.mid)
                    sprite.setOrigin(float(p.frameW) * 0.5f, float(p.frameH) * 0.5f);
                sprite.setPosition(op.x, op.y);
                // SFML turns clockwise for positive degrees, as SDL does, so both replays negate
                // the angle.
                sprite.setRotation(-op.rotation);
                // A negative scale mirrors the sprite about its origin, so no separate flip is
                // needed here.
                sprite.setScale(op.scaleX, op.scaleY);
                sprite.setColor(colour);
                window->draw(sprite, states);
                break;
            }
            }
        }
    }

    void Present() {
        sf::Event e;
        // The events are thrown away unread, a close request included; polling still keeps the
        // window answering the system.
        while (window->pollEvent(e)) {
        }
        window->display();
    }
};

} // namespace

int main(int argc, char **argv) {
    return bench::RunPeer<SfmlPeer>("sfml", argc, argv);
}
