#pragma once

#include <memory>

#include "WindowSystem.h"

namespace ostrel::ocr {

// The backend for this session, chosen from its environment (or the override variable) and
// logged: X11, Wayland, or the null backend where neither answers.
std::shared_ptr<FocusedWindowOCRService::WindowSystem> makeLinuxWindowSystem();

}  // namespace ostrel::ocr
