// The substitute host's own services: the INI store as a driver uses it, and the
// exchange interface over a loaded dialog.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
#include <QSpinBox>
#include <cstring>
#include <fstream>

#include "DialogExchange.h"
#include "IniSettings.h"
#include "ScriptedDialog.h"
#include "ToolTestSupport.h"

namespace {

// The first instance is closed by its own scope before anything is read back. CAM-A and CAM-B hold
// the same key with different values, so a store that ignored sections would return one number for
// both.
TEST(HostServices, TheIniStoreKeepsSectionsApartAndBoundsItsTexts) {
    vrs::cli::test::ScratchDir dir;
    const std::string path = dir.file("s.ini");
    {
        IniSettings ini(QString::fromStdString(path));
        EXPECT_EQ(ini.writeInt("CAM-A", "Gain", 120), 0);
        EXPECT_EQ(ini.writeInt("CAM-B", "Gain", -5), 0);
        EXPECT_EQ(ini.writeString("Varenstar", "Varenstar_GUID", "CAM-B"), 0);
        // 300 characters exceed both buffers used below. The write still returns 0, because the
        // text is cut by the reader's buffer size and not when it is stored.
        EXPECT_EQ(ini.writeString("Varenstar", "Long", std::string(300, 'x').c_str()), 0);
    }
    std::ifstream file(path);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // This matches only while Gain is the first key under the section header, as it is here with a
    // single key written to CAM-A.
    EXPECT_NE(text.find("[CAM-A]\nGain=120"), std::string::npos) << text;

    IniSettings ini(QString::fromStdString(path));  // a new instance reads what is on disk
    EXPECT_EQ(ini.readInt("CAM-A", "Gain", 7), 120);
    EXPECT_EQ(ini.readInt("CAM-B", "Gain", 7), -5);
    // The default 7 equals none of the stored values, so getting 7 back can only mean that the
    // default was used.
    EXPECT_EQ(ini.readInt("CAM-C", "Gain", 7), 7);
    EXPECT_EQ(ini.readInt("Varenstar", "Varenstar_GUID", 7), 7) << "a text is no integer";

    char buffer[128];
    // With '#' in every byte, a result that lacks its terminator runs on into '#' characters and
    // fails the comparison, where a zeroed buffer would hide it.
    std::memset(buffer, '#', sizeof buffer);
    ini.readString("Varenstar", "Varenstar_GUID", "0", buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "CAM-B");
    ini.readString("Varenstar", "Missing", "0", buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "0");
    char small[16];
    ini.readString("Varenstar", "Long", "", small, sizeof small);
    // The 16-byte buffer must hold 15 characters and the NUL.
    EXPECT_EQ(std::strlen(small), sizeof small - 1) << "cut to the buffer, terminated";
}

TEST(HostServices, TheExchangeReachesControlsByNameAndIgnoresUnknownOnes) {
    QDialog dialog;
    auto* box = new QSpinBox(&dialog);
    box->setObjectName("Gain");
    auto* list = new QComboBox(&dialog);
    list->setObjectName("Flip");
    DialogExchange dx(&dialog);

    // The maximum has to go first: a QSpinBox starts with a maximum of 99 and would clamp 650 to
    // it.
    EXPECT_TRUE(dx.setPropertyInt("Gain", "maximum", 700));
    EXPECT_TRUE(dx.setPropertyInt("Gain", "value", 650));
    int value = 0;
    EXPECT_TRUE(dx.propertyInt("Gain", "value", value));
    EXPECT_EQ(value, 650);
    EXPECT_FALSE(dx.setPropertyInt("Gain", "noSuchProperty", 1));
    dx.comboBoxAppendString("Flip", "None");
    dx.comboBoxAppendString("Flip", "Horizontal");
    // Qt selects entry 0 when the first string is appended to an empty list, so index 1 shows that
    // this call took effect.
    dx.setCurrentIndex("Flip", 1);
    EXPECT_EQ(dx.currentIndex("Flip"), 1);
    EXPECT_TRUE(dx.invokeMethod("Flip", "clear"));
    EXPECT_EQ(list->count(), 0);

    // The two setters return nothing and need only do no harm; the queries answer with false, or
    // with -1, Qt's index for no selection.
    dx.setEnabled("Missing", false);
    dx.setText("Missing", "x");
    EXPECT_FALSE(dx.isEnabled("Missing"));
    EXPECT_EQ(dx.currentIndex("Missing"), -1);
    EXPECT_FALSE(dx.propertyInt("Missing", "value", value));
    EXPECT_FALSE(dx.invokeMethod("Missing", "clear"));
}

// What a person or another program writes into an INI file is taken; what is not INI
// text is refused with the reason, so that it is never rewritten.
TEST(HostServices, TheIniStoreTellsIniTextFromOtherFiles) {
    // The NUL case passes its length, 4 + 7 + 2 = 13, since a plain literal would end at the first
    // NUL and lose the bytes under test.
    const struct {
        const char* what;
        std::string content;
        bool readable;
        const char* why;
    } cases[] = {
        {"empty", "", true, ""},
        {"comments, blanks, CRLF", "; kept by hand\r\n\r\n[CAM-A]\r\nGain = 120\r\n", true, ""},
        {"keys before any section", "Gain=1\n[General]\nFlip=0", true, ""},
        {"UTF-8 values", "[Varenstar]\nOwner=J\xc3\xbcrgen \xe2\x98\x85\n", true, ""},
        {"a value with '=' and spaces", "[S]\nNote=a = b = c\n", true, ""},
        {"NUL bytes", std::string("[S]\nGain=1\n\0\0", 13), false, "binary"},
        {"Latin-1", "[S]\nOwner=J\xfcrgen\n", false, "UTF-8"},
        {"a line of prose", "[S]\nGain=1\nthis is not a setting\n", false, "line 3"},
        {"an unclosed section", "[S\nGain=1\n", false, "line 1"},
        {"a key with no name", "[S]\n=5\n", false, "line 2"},
        {"a '#' comment, which Qt would not store past", "# mine\n[S]\nGain=1\n", false, "line 1"},
    };
    vrs::cli::test::ScratchDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.file("f.ini");
        {
            // Binary mode keeps the CRLF and the odd bytes as written; truncation matters because
            // every case reuses the same file name.
            std::ofstream f(path, std::ios::binary | std::ios::trunc);
            f << c.content;
        }
        std::string why;
        EXPECT_EQ(IniSettings::readable(QString::fromStdString(path), why), c.readable) << why;
        // For readable cases c.why is empty and find returns 0, so this line checks the reason of
        // refused files only.
        EXPECT_NE(why.find(c.why), std::string::npos) << why;
        IniSettings ini(QString::fromStdString(path));
        // The write must succeed exactly when the file was judged readable, which ties the check
        // to what the store then does.
        EXPECT_EQ(ini.writeInt("S", "Gain", 5) == 0, c.readable);
        std::ifstream back(path, std::ios::binary);
        const std::string after((std::istreambuf_iterator<char>(back)), std::istreambuf_iterator<char>());
        if (!c.readable) {
            EXPECT_EQ(after, c.content) << "a file not INI is left as it is";
        }
    }
    std::string why;
    EXPECT_TRUE(IniSettings::readable(QString::fromStdString(dir.file("none.ini")), why)) << "a new file";
}

// The number must take up the whole rest of the text, so "2x" fails while "-1" parses. Whether a
// value suits its control is not decided here.
TEST(HostServices, DialogEditsParseNameAndNumber) {
    const struct {
        const char* text;
        bool ok;
        const char* control;
        int value;
    } cases[] = {{"Gain=200", true, "Gain", 200}, {"Flip=-1", true, "Flip", -1},
                 {"Gain=", false, "", 0},         {"=3", false, "", 0},
                 {"Gain=2x", false, "", 0},       {"Gain", false, "", 0}};
    for (const auto& c : cases) {
        DialogEdit e;
        EXPECT_EQ(parseDialogEdit(c.text, e), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(e.control, c.control);
            EXPECT_EQ(e.value, c.value);
        }
    }
}

}  // namespace
