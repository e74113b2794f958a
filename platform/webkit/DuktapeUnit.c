/* Duktape as the Debian package ships its single-file source, built with the execution time-out
 * check on: the configuration header first, then the two options, then the source, whose own
 * inclusion of the header is then skipped by its guard. */
#define DUK_COMPILING_DUKTAPE
#include "duk_config.h"
#define DUK_USE_INTERRUPT_COUNTER
int zm_duk_exec_timeout(void* udata);
#define DUK_USE_EXEC_TIMEOUT_CHECK(udata) zm_duk_exec_timeout(udata)
#include "duktape.c"
