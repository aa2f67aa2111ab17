#pragma once

#include <string_view>

// What `OstrelPermissionsHelper --help` prints (and its manual page shows).
inline constexpr std::string_view permissionsHelperUsage =
    R"(Usage: OstrelPermissionsHelper [--channel CHANNEL] [--app-bundle PATH] [--main-executable PATH]

The Ostrel onboarding window: walks you through the permissions Ostrel needs (microphone,
input monitoring, accessibility, screen recording and calendars; the camera optionally),
checks them by running the main application's executable with --permission-status, asks for a
grant with --request-permission (when it does not take, the first line that request wrote on
standard error shows under the permission), and opens Ostrel when you continue. One instance
runs per channel; starting another brings the first to the front.

Options:
  --channel CHANNEL        development, staging or production (default:
                           OSTREL_PERMISSIONS_HELPER_CHANNEL, else development)
  --app-bundle PATH        the Ostrel.app folder to open on continue (default: the bundle this
                           program lies in)
  --main-executable PATH   the executable that answers --permission-status (default: the one
                           beside this program)
  --help                   show this help and exit
  --version                show the version and exit

Environment:
  OSTREL_PERMISSIONS_HELPER_CHANNEL  the channel when --channel does not name one
  DISPLAY, WAYLAND_DISPLAY           the display the window opens on

Files:
  $XDG_DATA_HOME/ostrel[-dev|-staging]/PermissionsHelper/permissions-helper.pid
                     the instance lock ($XDG_DATA_HOME defaults to ~/.local/share)
  $XDG_STATE_HOME/Ostrel[ Dev| Staging]/ostrel[-dev|-staging]-permissions-helper.log
                     the log, also sent to the systemd journal

Exit status:
  0  the window was closed, Ostrel was opened, or another instance was brought to the front
  1  no display, or the instance lock could not be taken
)";
