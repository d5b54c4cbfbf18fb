// Qt's platform plug-ins keep their screens until the process ends; LeakSanitizer
// would report them at every exit of a program that showed a dialog.
#if defined(__SANITIZE_ADDRESS__)
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
    return "leak:libqoffscreen.so\n"
           "leak:libQt5Gui.so\n"
           "leak:libQt5Core.so\n"
           "leak:libQt5Widgets.so\n"
           "leak:libfontconfig.so\n";
}
#endif
