// A small shared library for the module table's tests.
int kelvars_module_test_answer(void) { return 42; }
