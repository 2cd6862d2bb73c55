/* Preloaded into the program in leak-checked test runs. Mesa's EGL unloads its driver
 * when the last display is terminated, before LeakSanitizer's report at exit: the
 * driver's globals are no longer scanned, so the blocks they still point to look
 * leaked, and their allocation frames point into unmapped memory that the symbolizer
 * names after whichever library happens to lie nearest. With every library kept mapped
 * until the process ends, the report is about the program's own memory only and needs
 * no filter that guesses names. */
int dlclose(void* handle) {
  (void)handle;
  return 0;
}
