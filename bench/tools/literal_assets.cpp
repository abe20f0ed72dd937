// The asset check with the literal attribution rule: every asset path and
// each of its directories is searched for in the whole ATTRIBUTION.md text,
// by the reference function that the tests hold the indexed matcher to.
// Usage: literal_assets ROOT. Runs git in ROOT and prints what
// `ordel assets` prints, so that the two can be timed on the same data.
#include <string>

#include "checks/assets.h"
#include "checks/attribution.h"
#include "sys/console.h"

int main(int argc, char **argv) {
  using namespace ordel;
  sys::prepare_standard_streams();
  const std::string root = argc > 1 ? argv[1] : ".";
  const TaskResult<> result = check_assets(root, AttributionRule::literal);
  if (result) {
    return 0;
  }
  sys::print(sys::Stream::err, "ordel: " + result.error().message + "\n");
  return 1;
}
