// libx265 keeps some of what an encoder's opening allocates after the encoder is freed; that is
// the library's, not ours.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libx265.so\n";
}
