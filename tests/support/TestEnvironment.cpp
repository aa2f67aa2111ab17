#include "TestEnvironment.h"

#include <stdlib.h>

namespace ostrel::testing {

std::filesystem::path testFontconfigFile() {
  return OSTREL_TEST_FONTCONFIG_FILE;
}

void pinTestEnvironment() {
  ::setenv("FONTCONFIG_FILE", testFontconfigFile().c_str(), 1);
  ::setenv("LC_ALL", "C.UTF-8", 1);
  // What would reach the user's desktop, or change how a window looks or a helper behaves.
  for (const char* name :
       {"LANGUAGE", "FONTCONFIG_PATH",
        // the session, its display and its bus
        "DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "SWAYSOCK", "I3SOCK",
        "DBUS_SESSION_BUS_ADDRESS", "XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP",
        "XDG_SESSION_TYPE", "DESKTOP_SESSION", "KDE_FULL_SESSION", "KDE_SESSION_VERSION",
        "GNOME_DESKTOP_SESSION_ID",
        // toolkit themes and scaling
        "GTK_THEME", "GTK2_RC_FILES", "GDK_SCALE", "GDK_DPI_SCALE", "QT_QPA_PLATFORM",
        "QT_QPA_PLATFORMTHEME", "QT_STYLE_OVERRIDE", "QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS",
        "QT_AUTO_SCREEN_SCALE_FACTOR", "QT_ENABLE_HIGHDPI_SCALING",
        "QT_SCALE_FACTOR_ROUNDING_POLICY", "QT_FONT_DPI", "XCURSOR_THEME", "XCURSOR_SIZE",
        // the helpers' own settings (OSTREL_OCR_WORKERS stays: the test run sets it)
        "OSTREL_OCR_HELPER_CHANNEL", "OSTREL_PERMISSIONS_HELPER_CHANNEL", "OSTREL_TESSDATA_DIR",
        "OSTREL_WINDOW_SYSTEM", "TESSDATA_PREFIX"}) {
    ::unsetenv(name);
  }
}

}  // namespace ostrel::testing
