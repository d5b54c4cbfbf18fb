// The codes the host driver is handed for the wrapper's results are fixed: the
// driver maps each to a host result, and stored settings hold the sentinel. The
// named constants are derived from the results, so only the numbers themselves
// can show a renumbered result.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "PluginResult.h"

namespace {

TEST(PluginResult, EachResultKeepsItsCodeAndAName) {
    const struct {
        PluginResult result;
        int code;
    } cases[] = {
        {PluginResult::Ok, 0},
        {PluginResult::CommandFailed, -1},
        {PluginResult::NoCamera, -2},
        {PluginResult::NotConnected, -3},
        {PluginResult::NotAvailable, -4},
        {PluginResult::NoBuffer, -5},
        {PluginResult::NotIdle, -6},
        {PluginResult::ReadFailed, -7},
        {PluginResult::ValueNotAvailable, -559038737},  // 0xDEADBEEF as a signed 32-bit value
    };
    std::set<std::string> names;
    for (const auto& c : cases) {
        const std::string name = PluginResultName(c.result);
        SCOPED_TRACE(name);
        EXPECT_EQ(PluginCode(c.result), c.code);
        EXPECT_NE(name, PluginResultName(static_cast<PluginResult>(5))) << "named as unknown";
        EXPECT_TRUE(names.insert(name).second) << "a name two results share";
    }
    EXPECT_EQ(VALUE_NOT_AVAILABLE_LONG, 0xDEADBEEFL) << "the cache's sentinel is the code's bits";
    EXPECT_EQ(VALUE_NOT_AVAILABLE_LONG & 0xFFFFFFFFL, long(unsigned(VALUE_NOT_AVAILABLE)));
}

}  // namespace
