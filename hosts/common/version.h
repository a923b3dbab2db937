// The version every host's --version gives.
#pragma once

constexpr const char* TovraVersion = "1.0";
