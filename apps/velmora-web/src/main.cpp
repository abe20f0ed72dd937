// velmora-web built as a native program: it only runs in the browser, so
// all it does here is say how to build it for the browser.
#include "console.h"

int main() {
  velmora_web::print_to_stderr("velmora-web only runs in the browser: build it with "
                               "`trunk build --release` in apps/velmora-web\n");
  return 0;
}
