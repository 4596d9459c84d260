/* A shared library that loads but has none of the codec's exports. */
int bit7z_noexport_marker(void) { return 42; }
