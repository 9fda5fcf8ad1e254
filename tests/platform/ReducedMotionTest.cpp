// The reduced-motion setting read through GSettings: off without the schema, the inverse of
// "enable-animations" with it, and changes reported as they happen. A private schema folder and
// the in-memory settings backend keep the user's own settings out.
#include <gio/gio.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <vector>

#include "platform/ReducedMotion.h"
#include "tests/support/TempDir.h"

namespace snoozle::platform {
namespace {

// Once per process, before the first GSettings call.
void usePrivateSchemas() {
    // Static, so the folder stays for the rest of the process; GSettings goes on using the schemas
    // in it after the first test ends.
    static test::TempDir folder;
    // Set up on the first call; later calls just check the stored result, so every test can call
    // this whatever the order they run in.
    static const bool ready = [] {
        const auto schemas = folder.path() / "schemas";
        std::filesystem::create_directories(schemas);
        std::filesystem::create_directories(folder.path() / "empty");
        // The stream is a temporary and closes at the end of this statement, so the file is
        // complete before the schema compiler reads it.
        std::ofstream(schemas / "org.gnome.desktop.interface.gschema.xml") << R"(<schemalist>
  <schema id="org.gnome.desktop.interface" path="/org/gnome/desktop/interface/">
    <key name="enable-animations" type="b"><default>true</default></key>
  </schema>
  <schema id="org.example.wrongtype" path="/org/example/wrongtype/">
    <key name="enable-animations" type="s"><default>'yes'</default></key>
  </schema>
</schemalist>
)";
        const std::string compile = "glib-compile-schemas '" + schemas.string() + "'";
        if (std::system(compile.c_str()) != 0) return false;
        setenv("GSETTINGS_SCHEMA_DIR", schemas.c_str(), 1);
        // GSettings also searches these folders for schemas. Pointing it at an empty one keeps the
        // system's installed desktop schema out.
        setenv("XDG_DATA_DIRS", (folder.path() / "empty").c_str(), 1);
        setenv("GSETTINGS_BACKEND", "memory", 1);
        return true;
    }();
    ASSERT_TRUE(ready) << "glib-compile-schemas failed";
}

void setAnimations(bool on) {
    // Writes through a GSettings object of its own, as another program would.
    GSettings* writer = g_settings_new(ReducedMotion::defaultSchema);
    g_settings_set_boolean(writer, ReducedMotion::key, on);
    g_settings_sync();
    g_object_unref(writer);
    // Change notices arrive through the default main context. Running it until nothing is pending
    // lets callers check the effect at once.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
}

TEST(ReducedMotion, OffWithoutTheSchemaOrWithAKeyOfAnotherType) {
    usePrivateSchemas();
    // GSettings aborts the process when asked for a schema that is not installed, so a missing one
    // has to be noticed beforehand. The second schema has the right key, but as a string.
    for (const char* schema : {"org.example.missing", "org.example.wrongtype"}) {
        ReducedMotion setting(schema);
        EXPECT_FALSE(setting.hasSetting()) << schema;
        EXPECT_FALSE(setting.isOn()) << schema;
    }
}

TEST(ReducedMotion, FollowsEnableAnimations) {
    usePrivateSchemas();
    // The memory backend keeps its values for the whole process, so the starting value is set and
    // not assumed.
    setAnimations(true);
    ReducedMotion setting;
    ASSERT_TRUE(setting.hasSetting());
    EXPECT_FALSE(setting.isOn());
    std::vector<bool> seen;
    setting.observe([&](bool on) { seen.push_back(on); });

    setAnimations(false);
    EXPECT_TRUE(setting.isOn());
    setAnimations(true);
    EXPECT_FALSE(setting.isOn());
    // The values are inverted: animations off is reported as true, and on again as false.
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));
}

}  // namespace
}  // namespace snoozle::platform
