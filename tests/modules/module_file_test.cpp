// The module's built plug-in file, loaded by our host, says what the module
// compiled into this program says: the same description and pin table.
#include <gtest/gtest.h>

#include <cstring>

#include "Module.h"
#include "plugin_library.h"
#include "test_host.h"

namespace {

std::vector<std::string> pin_rows(sehost::Instance& instance) {
    std::vector<std::string> rows;
    for (const sehost::PinDescription& pin : instance.descriptions())
        rows.push_back(pin.name + "|" + std::to_string(pin.direction) + "|" + std::to_string(pin.datatype) + "|" +
                       pin.default_value + "|" + pin.datatype_extra + "|" + std::to_string(pin.flags));
    return rows;
}

TEST(ModuleFile, DescribesTheModuleCompiledIntoThisProgram) {
    auto library = sehost::PluginLibrary::load(SE_MODULE_FILE);
    const sehost::ModuleDescription file = sehost::describe_module(library->entries());
    SEModuleProperties expected;
    std::memset(&expected, 0, sizeof expected);
    ASSERT_EQ(Module::getModuleProperties(&expected), 1);
    EXPECT_EQ(file.name, expected.name);
    EXPECT_EQ(file.id, expected.id);
    EXPECT_EQ(file.about, expected.about);
    EXPECT_EQ(file.sdk_version, 2210);

    sehost::Instance from_file(library->entries());
    TestHost<Module> in_process;
    const std::vector<std::string> rows = pin_rows(from_file);
    EXPECT_FALSE(rows.empty());
    EXPECT_EQ(rows, pin_rows(*in_process.host));
}

}  // namespace
