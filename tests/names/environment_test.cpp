/*
 * Checks how environment values are looked up, how a setting picks between an environment
 * variable, a reference and its own text, and how the editor program is chosen. The first two
 * groups share a fixture whose Dos holds three variables, while the last builds a Dos for each row
 * because each row brings its own environment. No files are made, as the tree only gives C: a
 * root.
 */
#include "names/environment.h"

#include <gtest/gtest.h>

#include "names/host_tree.h"

namespace goby {
namespace {

// tree must stay declared before dos: members are initialised in that order, and dos_over reads
// the root of the tree.
struct EnvironmentTest : testing::Test {
    test_trees::HostTree tree;
    Dos dos = test_trees::dos_over(tree, "", {"GBOUT=d:\\out", "Edit=c:\\bin\\vi.exe", "EMPTY="});
};

TEST_F(EnvironmentTest, ValuesAreFoundWhateverTheCaseAndGivenUpperCased) {
    EXPECT_EQ(env_value(dos, "%gbout"), "D:\\OUT");
    EXPECT_EQ(env_value(dos, "GBOUT"), "D:\\OUT");
    EXPECT_EQ(env_value(dos, "%EDIT"), "C:\\BIN\\VI.EXE");
    EXPECT_EQ(env_value(dos, "%GBXL"), "");
    EXPECT_TRUE(env_is_set(dos, "gbout"));
    EXPECT_TRUE(env_is_set(dos, "%gbout"));
    // EMPTY is in the environment, but a variable with no text counts as not set.
    EXPECT_FALSE(env_is_set(dos, "%EMPTY"));
    // Only one leading percent is dropped, so this asks for a variable called %GBOUT.
    EXPECT_FALSE(env_is_set(dos, "%%GBOUT"));
    EXPECT_FALSE(env_is_set(dos, "%"));
    EXPECT_TRUE(is_env_reference("%X"));
    EXPECT_FALSE(is_env_reference(""));
    EXPECT_FALSE(is_env_reference("X%"));
}

TEST_F(EnvironmentTest, SettingsResolveByModeThenReferenceThenThemselves) {
    struct Case {
        const char* editor;
        const char* variable;
        const char* setting;
        const char* expected;
    };
    // With %ENV the variable wins if it is set, so GBOUT beats C:\KEEP. GBXL is unset, so the
    // setting is used and %gbout is followed to D:\OUT. Lower-case %env does not switch the mode
    // on, and %TEMP, which is unset, comes back as its own text.
    const Case cases[] = {
        {"%ENV", "GBOUT", "C:\\KEEP", "D:\\OUT"},  {"%ENV", "GBXL", "%gbout", "D:\\OUT"},
        {"%ENV", "GBXL", "C:\\KEEP", "C:\\KEEP"},  {"VI", "GBOUT", "C:\\KEEP", "C:\\KEEP"},
        {"%env", "GBOUT", "C:\\KEEP", "C:\\KEEP"}, {"VI", "GBOUT", "%edit", "C:\\BIN\\VI.EXE"},
        {"VI", "GBOUT", "%TEMP", "%TEMP"},         {"VI", "GBOUT", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(resolve_setting(dos, c.editor, c.variable, c.setting), c.expected)
            << c.editor << " " << c.variable << " " << c.setting;
    }
}

TEST(EditorProgram, EnvironmentModeReadsEditAndNeverEnv) {
    test_trees::HostTree tree;
    struct Case {
        std::vector<std::string> environment;
        const char* editor;
        const char* program;
    };
    // In the second row ENV is set but EDIT is not: the result is the text %ENV, not the value of
    // ENV.
    const std::vector<Case> cases = {
        {{"EDIT=c:\\vi.exe", "ENV=/home/me/.shrc"}, "%ENV", "C:\\VI.EXE"},
        {{"ENV=/home/me/.shrc"}, "%ENV", "%ENV"},
        {{"MYED=c:\\ed.exe", "EDIT=c:\\vi.exe"}, "%MYED", "C:\\ED.EXE"},
        {{"EDIT=c:\\vi.exe"}, "%MYED", "%MYED"},
        {{"EDIT=c:\\vi.exe"}, "C:\\NANO.EXE", "C:\\NANO.EXE"},
    };
    for (const Case& c : cases) {
        const Dos dos = test_trees::dos_over(tree, "", c.environment);
        EXPECT_EQ(editor_program(dos, c.editor), c.program) << c.editor;
    }
}

}  // namespace
}  // namespace goby
