// The application icon, at every size a desktop asks for.
#pragma once

#include "art.h"

namespace art {

// The icon's sizes in pixels, one PNG each: icons/tarvolo-N.png.
constexpr int kAppIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};
std::vector<Sheet> AppIconSheets();

// The scalable icon, icons/tarvolo.svg. Returns false when it cannot be written.
bool WriteAppIconSvg(const std::string &outDir);

} // namespace art
