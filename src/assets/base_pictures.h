// The picture files the game loads at the base resolution, relative to the
// data folder. A folder holding none of them holds no game.
#pragma once

#include <string>
#include <vector>

std::vector<std::string> BasePictureFiles();
