// The sticker sends draw their emoji with Qt Gui. Fontconfig keeps its
// caches until exit and Qt its font and platform singletons: not leaks of the
// code under test.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libQt6Gui.so\nleak:libQt6Core.so\n"
         "leak:libqoffscreen.so\nleak:libfreetype.so\n";
}
