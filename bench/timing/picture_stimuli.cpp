/*
 * Paints a picture pixel by pixel in memory, then saves it as a JPEG. One generator seeded by the
 * caller gives the patch's centre first and the grain after it, so the order of the draws is part
 * of what a seed means.
 */
#include "picture_stimuli.h"

#include <QImage>
#include <QImageWriter>
#include <algorithm>
#include <cmath>
#include <random>

namespace kolt::timing_bench {

std::string Write_Stimulus_Picture(const std::string& path, int set, unsigned seed, int width,
                                   int height) {
    QImage image(width, height, QImage::Format_RGB32);
    if (image.isNull())
        return "no memory for a " + std::to_string(width) + "x" + std::to_string(height) +
               " picture";
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> grain(-40, 40);
    const double patch_x = std::uniform_real_distribution<double>(0.2, 0.8)(random) * width;
    const double patch_y = std::uniform_real_distribution<double>(0.2, 0.8)(random) * height;
    // At 1600x1200 the radius is 300 pixels, so a patch centred near an edge is cut off by it.
    const double patch_radius = 0.25 * std::min(width, height);
    // Each set's colour at the picture's dark and light ends.
    const int red = set == 1 ? 50 : 60, green = set == 1 ? 80 : 150, blue = set == 1 ? 160 : 70;
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const double distance = std::hypot(x - patch_x, y - patch_y);
            // The gradient rises from 0 at the top left to almost 70; the patch adds up to 40,
            // fading to 0 at its radius.
            const double light =
                40.0 * x / width + 30.0 * y / height +
                (distance < patch_radius ? 40.0 * (1 - distance / patch_radius) : 0);
            const auto channel = [&](int base) {
                // Grain is drawn separately for each channel. Set 1's blue can reach 160 + 109 +
                // 40 = 309, which is cut to 255.
                return std::clamp(base + static_cast<int>(light) + grain(random), 0, 255);
            };
            line[x] = qRgb(channel(red), channel(green), channel(blue));
        }
    }
    QImageWriter writer(QString::fromStdString(path), "jpeg");
    writer.setQuality(90);
    if (!writer.write(image)) return path + ": " + writer.errorString().toStdString();
    return {};
}

}  // namespace kolt::timing_bench
