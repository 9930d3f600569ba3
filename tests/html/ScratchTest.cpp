/*
 * Parses the HTML in the KX_HTML environment variable, or "<p>x" when it is unset, and prints the
 * built document's dump for inspection by hand.
 */
#include "BuilderSupport.h"
#include <cstdlib>
#include <gtest/gtest.h>
namespace kx::test {
TEST(Scratch, Dump) {
    TTestDocument d;
    const char* html = std::getenv("KX_HTML");
    d.Parse(html ? html : "<p>x");
    printf("%s", d.Dump().c_str());
}
} // namespace kx::test
