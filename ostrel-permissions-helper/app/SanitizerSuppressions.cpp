// libdbus (loaded by Qt for the desktop's settings and accessibility bus) and fontconfig keep
// allocations for the life of the process through pointers LeakSanitizer cannot follow. Only
// read in sanitizer builds.
extern "C" __attribute__((used, visibility("default"))) const char* __lsan_default_suppressions() {
  return "leak:libdbus-1.so\nleak:libfontconfig.so\n";
}
