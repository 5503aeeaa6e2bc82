// The VIN lookup: the check digit, and the panel (its real file, headless) keeping the whole VIN
// and its fields in step.
#include "app/panel_set.h"
#include "platform/ui/ui.h"
#include "tools/vin_lookup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace vin_controls;

TEST(VIN_Check_Digit, FollowsTheStandardsValuesAndWeights) {
    const struct {
        const char* vin;
        char digit;
    } cases[] = {
        {"1M8GDM9AXKP042788", 'X'}, {"1G4AH59H45G118341", '4'}, {"1J9RP1A36A1644345", '6'},
        {"2P4GP44R0SR123456", '0'}, // P, R and S: the letters after the gaps at I, O and Q
        {"1PRSZ2TU7VW654321", '7'}, // S to W and Z
        {"11111111111111111", '1'},
        {"1m8gdm9axkp042788", 'X'}, // lower case counts as upper case
        {"1M8GDM9AOKP042788", 'X'}, // position 9 does not count, whatever it holds
        {"1M8GDM9AXKP04278O", '-'}, {"IM8GDM9AXKP042788", '-'}, {"1M8GDM9AXKQ042788", '-'},
        {"????????0??000000", '0'}, // unknown positions count 0
    };
    for (const auto& c : cases) EXPECT_EQ(VIN_Check_Digit(c.vin), c.digit) << c.vin;
}

class VIN_Lookup_Test : public ::testing::Test {
protected:
    void SetUp() override {
        Ui_Reset_For_Tests();
        Ui_Set_Panel_Folder(std::string(ZAM_SOURCE_DIR) + "/resources");
        VIN_Auto_Check_Digit = 1;
        VIN_Lookup_Panel_Handle = LoadPanel(0, VIN_LOOKUP_UIR_FILE, 1);
        ASSERT_GT(VIN_Lookup_Panel_Handle, 0) << Ui_Last_Error_Detail();
        panel = VIN_Lookup_Panel_Handle;
    }
    void TearDown() override {
        VIN_Lookup_Panel_Handle = 0;
        VIN_Auto_Check_Digit = 1;
        Ui_Set_Panel_Folder("");
        Ui_Reset_For_Tests();
    }
    void Commit(int control) { VIN_Lookup_Control(panel, control, EVENT_COMMIT, nullptr, 0, 0); }
    void Type_VIN(const char* vin) {
        SetControlValue(panel, VIN, vin);
        Commit(VIN);
    }
    std::string Text(int control) const {
        std::string s;
        GetControlValue(panel, control, &s);
        return s;
    }
    int Int(int control) const {
        int v = -1;
        GetControlValue(panel, control, &v);
        return v;
    }
    std::vector<std::string> Series_Items() const {
        std::vector<std::string> items;
        int count = 0;
        GetListItemCount(panel, SERIES, &count);
        for (int i = 0; i < count; ++i) {
            std::string label;
            GetListItemLabel(panel, SERIES, i, &label);
            items.push_back(label);
        }
        return items;
    }
    // The fields' values in VIN order, the serial number as its six digits.
    std::vector<std::string> Fields() const {
        std::vector<std::string> f;
        for (int i = 0; VIN_Field_Table[i].end_marker == 0; ++i) {
            int c = VIN_Field_Table[i].field_control;
            if (VIN_Field_Table[i].numeric) {
                char six[16];
                std::snprintf(six, sizeof six, "%06i", Int(c));
                f.push_back(six);
            } else {
                f.push_back(Text(c));
            }
        }
        return f;
    }
    int panel = 0;
};

TEST_F(VIN_Lookup_Test, AVinTypedInLowerCaseSetsEveryFieldWithTheCheckDigitComputed) {
    Type_VIN("1g4ah59h95g118341"); // position 9 wrong: the automatic check digit replaces it
    EXPECT_EQ(Text(VIN), "1G4AH59H45G118341");
    EXPECT_EQ(Fields(), (std::vector<std::string>{"1", "G", "4", "A", "H", "59", "H", "4", "5", "G", "118341"}));
    EXPECT_EQ(Text(CHECK_DIGIT_SEGMENT), "4");
    EXPECT_EQ(Text(SERIAL_SEGMENT), "118341");
    // Characters the lists do not name stay in the VIN: the series H is not one of car line A's.
    EXPECT_EQ(Text(SERIES), "H");
}

TEST_F(VIN_Lookup_Test, AShortOrOddVinIsPaddedAndCleanedUp) {
    const struct {
        const char* typed;
        const char* vin; // with the automatic check digit
    } cases[] = {
        {"1G1YY22G6X", "1G1YY22G3X?000000"},        // 10 characters: "?" up to 17, the serial 0
        {"", "????????0??000000"},                  // nothing typed
        {"1G1-Y#22G6X123456", "1G1?Y?2296X123456"}, // not a letter or digit: "?"
        {"1G1YY22G6XABCDEFG", "1G1YY22G0XA000000"}, // positions 13 to 17 letters: "0"; 12 then too
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        Type_VIN(c.typed);
        EXPECT_EQ(Text(VIN), c.vin);
        EXPECT_EQ(Text(VIN).size(), VIN_LENGTH);
        EXPECT_EQ(Text(CHECK_DIGIT), std::string(1, c.vin[8]));
    }
}

TEST_F(VIN_Lookup_Test, AnInvalidLetterGivesADashAsCheckDigit) {
    Type_VIN("1M8GDM9AXKP04278O"); // an O in the serial becomes 0
    EXPECT_EQ(Text(VIN), "1M8GDM9A5KP042780");
    Type_VIN("1M8GDM9AXKO042788"); // an O at position 11 has no value
    EXPECT_EQ(Text(CHECK_DIGIT), "-");
    EXPECT_EQ(Text(VIN), "1M8GDM9A-KO042788");
}

TEST_F(VIN_Lookup_Test, AHandEnteredCheckDigitIsCleanedUpWhenTheSwitchIsOff) {
    SetControlValue(panel, AUTO_CHECK_DIGIT, 0);
    Commit(AUTO_CHECK_DIGIT);
    EXPECT_EQ(VIN_Auto_Check_Digit, 0);
    int dimmed = -1;
    GetControlAttribute(panel, CHECK_DIGIT, ATTR_DIMMED, &dimmed);
    EXPECT_EQ(dimmed, 0);
    Type_VIN("1G4AH59H45G118341");
    const struct {
        const char* typed;
        const char* kept;
    } cases[] = {{"x", "X"}, {"#", "?"}, {"7", "7"}, {"q", "?"}, {"", "?"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        SetControlValue(panel, CHECK_DIGIT, c.typed);
        Commit(CHECK_DIGIT);
        EXPECT_EQ(Text(CHECK_DIGIT), c.kept);
        EXPECT_EQ(Text(VIN), std::string("1G4AH59H") + c.kept + "5G118341");
    }
    SetControlValue(panel, AUTO_CHECK_DIGIT, 1);
    Commit(AUTO_CHECK_DIGIT);
    EXPECT_EQ(Text(VIN), "1G4AH59H45G118341");
    GetControlAttribute(panel, CHECK_DIGIT, ATTR_DIMMED, &dimmed);
    EXPECT_EQ(dimmed, 1);
}

TEST_F(VIN_Lookup_Test, TheCarLineChoosesTheSeriesList) {
    const struct {
        const char* car_line;
        size_t count;
    } cases[] = {{"A", 4}, {"B", 2}, {"F", 3}, {"G", 6}, {"J", 3}, {"N", 3}, {"T", 1}, {"K", 4}, {"?", 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.car_line);
        SetControlValue(panel, CAR_LINE, c.car_line);
        Commit(CAR_LINE);
        auto items = Series_Items();
        EXPECT_EQ(items.size(), c.count);
        // The VIN takes the list's first series at once.
        std::string first = Text(SERIES);
        ASSERT_EQ(first.size(), 1u);
        EXPECT_EQ(items[0].substr(items[0].size() - 5), "  (" + first + ")");
        EXPECT_EQ(Text(VIN).substr(3, 2), c.car_line + first);
    }
}

TEST_F(VIN_Lookup_Test, TheSerialNumberAndTheFieldsRebuildTheVin) {
    Type_VIN("1G4AH59H45G118341");
    SetControlValue(panel, SERIAL, 42);
    Commit(SERIAL);
    EXPECT_EQ(Text(SERIAL_SEGMENT), "000042");
    EXPECT_EQ(Text(VIN).substr(11), "000042");
    SetControlValue(panel, 17, "A"); // model year
    Commit(17);
    EXPECT_EQ(Text(VIN).substr(9, 1), "A");
    EXPECT_EQ(Text(VIN)[8], VIN_Check_Digit(Text(VIN)));
}

TEST_F(VIN_Lookup_Test, WithoutThePanelTheFunctionsDoNothing) {
    Commit(CLOSE);
    EXPECT_EQ(VIN_Lookup_Panel_Handle, 0);
    EXPECT_FALSE(Ui_Panel_Exists(panel));
    char out[VIN_LENGTH + 1] = "unchanged";
    EXPECT_EQ(VIN_Lookup_Parse_VIN("1G4AH59H45G118341"), -1);
    EXPECT_EQ(VIN_Lookup_Build_VIN(out), -1);
    EXPECT_STREQ(out, "unchanged");
    EXPECT_EQ(VIN_Lookup_Calculate_Check_Digit("1G4AH59H45G118341", out), -1);
    EXPECT_STREQ(out, "-");
    EXPECT_EQ(VIN_Lookup_Set_Series_List('A'), -1);
}

TEST_F(VIN_Lookup_Test, ParsingTakesAnyLengthOfText) {
    EXPECT_EQ(VIN_Lookup_Parse_VIN(nullptr), 0);
    EXPECT_EQ(Text(VIN), "????????0??000000");
    EXPECT_EQ(VIN_Lookup_Parse_VIN("1G4AH59H45G118341EXTRA"), 0);
    EXPECT_EQ(Text(VIN), "1G4AH59H45G118341");
}

// Position 10 names the model year: letters from 1980 (A) to 2000 (Y), never I, O, Q, U or Z,
// then digits from 2001. A letter no year uses stays in the VIN as "Other".
TEST_F(VIN_Lookup_Test, ThePositionTenLetterNamesItsModelYear) {
    constexpr int MODEL_YEAR = 17;
    const struct {
        char letter;
        const char* label;
    } cases[] = {
        {'A', "1980  (A)"}, {'H', "1987  (H)"}, {'J', "1988  (J)"}, {'S', "1995  (S)"}, {'T', "1996  (T)"},
        {'V', "1997  (V)"}, {'W', "1998  (W)"}, {'X', "1999  (X)"}, {'Y', "2000  (Y)"}, {'1', "2001  (1)"},
        {'U', "Other  (U)"}, {'Z', "Other  (Z)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.letter);
        std::string vin = "1G1FP87S0YN100001";
        vin[9] = c.letter;
        Type_VIN(vin.c_str());
        EXPECT_EQ(Text(VIN)[9], c.letter);
        int index = -1;
        ASSERT_EQ(GetControlIndex(panel, MODEL_YEAR, &index), 0);
        std::string label;
        GetListItemLabel(panel, MODEL_YEAR, index, &label);
        EXPECT_EQ(label, c.label);
    }
    // The letters run on without a gap: each year follows the one before it.
    int count = 0;
    GetListItemCount(panel, MODEL_YEAR, &count);
    int year = 1979;
    for (int i = 0; i < count; ++i) {
        std::string label;
        GetListItemLabel(panel, MODEL_YEAR, i, &label);
        if (label.rfind("Unknown", 0) == 0 || label.rfind("Other", 0) == 0) continue;
        EXPECT_EQ(std::stoi(label), ++year) << label;
        EXPECT_EQ(std::string("IOQUZ").find(label[label.size() - 2]), std::string::npos) << label;
    }
    EXPECT_EQ(year, 2009);
}

} // namespace
