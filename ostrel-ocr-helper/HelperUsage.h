#pragma once

#include <string_view>

// What `OstrelOCRHelper --help` prints (and its manual page shows).
inline constexpr std::string_view ocrHelperUsage = R"(Usage: OstrelOCRHelper [--channel CHANNEL]

The Ostrel OCR helper: a background service without a window that reads the text of PNG
images. It listens on a Unix-domain socket of the release channel and answers one framed
request per connection ("ping", "ready", "prewarm", "recognize"); ostrel-ocr(1) speaks to it.
It serves until it is stopped, or until its socket file no longer is its own: when another
helper started for the same channel has taken it over, it finishes what it holds and exits
with status 0; when the file was removed or replaced otherwise, it exits with status 1, and
its systemd unit starts it again.

Options:
  --channel CHANNEL  development, staging or production (default: OSTREL_OCR_HELPER_CHANNEL,
                     else development)
  --help             show this help and exit
  --version          show the version and exit

Environment:
  OSTREL_OCR_HELPER_CHANNEL  the channel when --channel does not name one
  OSTREL_OCR_LANGUAGES       the languages to read when a request names none: Tesseract model
                             names joined by +, such as deu+eng (default: the language of the
                             locale, LANGUAGE, LC_ALL, LC_MESSAGES or LANG, where its model is
                             installed, then English); a request may name its own, and one
                             whose model is missing is answered "language_unavailable"
  OSTREL_TESSDATA_DIR        the folder of the Tesseract models (default: Debian's,
                             /usr/share/tesseract-ocr/5/tessdata; the packages
                             tesseract-ocr-LANG add languages)
  OSTREL_OCR_WORKERS         how many recogniser instances run at once (default: the processors)
  OSTREL_OCR_MEMORY_MB       memory the images of all recognitions in flight may hold at once
                             (default: an eighth of the physical memory, 256 to 1024)
  OSTREL_OCR_READ_LIMIT_MS   time a client has to send its whole request (default: 10000)

Files:
  $XDG_DATA_HOME/ostrel[-dev|-staging]/OCRHelper/ocr-helper.sock
                     the socket, owner only ($XDG_DATA_HOME defaults to ~/.local/share)
  $XDG_DATA_HOME/ostrel[-dev|-staging]/OCRHelper/ocr-helper.pid
                     the process ID, written once the socket listens
  $XDG_STATE_HOME/Ostrel[ Dev| Staging]/ostrel[-dev|-staging]-ocr-helper.log
                     the log, also sent to the systemd journal
                     ($XDG_STATE_HOME defaults to ~/.local/state)

Exit status:
  0  another helper of the channel took the socket over
  1  the socket could not be bound, or was removed or replaced by something else, or its
     folder is not this user's alone (the log says why)

As a systemd user service, one instance per channel:
  systemctl --user enable --now ostrel-ocr-helper@CHANNEL.service
  (the package's own channel: systemctl --user enable ostrel-ocr-helper@.service)
)";
