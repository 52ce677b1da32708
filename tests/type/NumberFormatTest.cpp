/*
 * Checks number formatting and the ZelNumberFormat enumeration. ZelNumberFormat_format follows the
 * user locale taken from LC_ALL, LC_NUMERIC and LANG. ZelNumberFormat_formatInCLocale keeps a '.'
 * decimal point and no grouping, whatever the locale. ScopedUserLocale sets those variables for
 * one block and restores them on exit. take turns each returned ZelText into a std::string and
 * hands the text back through a retain and release. The enumeration test covers reading from JSON,
 * string and summary forms, ordering and the list of allowed values.
 */
#include <gtest/gtest.h>
#include <json-c/json.h>
#include <locale.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "ZelTestSupport.h"
#include "floor/heap/ZelHeap.h"
#include "type/ZelNumberFormat.h"
#include "type/ZelNumberLocale.h"
#include "type/list/ZelList_ZelNumberFormat.h"

namespace {

std::string take(ZelText text)
{
    // The copy is made before the retain and release, so the returned string does not point into
    // the text; a null text reads as "(null)".
    std::string s = text ? text : "(null)";
    ZelRetain(text);
    ZelRelease(text);
    return s;
}

/// The user's locale for the scope: LC_ALL set, LC_NUMERIC and LANG unset.
class ScopedUserLocale
{
public:
    // Each variable's old value is saved, with nullopt for an absent one. The variable is then
    // set, or unset for a null argument, and the destructor restores all three the same way.
    explicit ScopedUserLocale(const char *lcAll, const char *lcNumeric = nullptr, const char *lang = nullptr)
    {
        const char *names[] = {"LC_ALL", "LC_NUMERIC", "LANG"};
        const char *values[] = {lcAll, lcNumeric, lang};
        for (int i = 0; i < 3; ++i)
        {
            const char *old = getenv(names[i]);
            saved[i] = old ? std::optional<std::string>(old) : std::nullopt;
            if (values[i])
                setenv(names[i], values[i], 1);
            else
                unsetenv(names[i]);
        }
    }
    ~ScopedUserLocale()
    {
        const char *names[] = {"LC_ALL", "LC_NUMERIC", "LANG"};
        for (int i = 0; i < 3; ++i)
            if (saved[i])
                setenv(names[i], saved[i]->c_str(), 1);
            else
                unsetenv(names[i]);
    }

private:
    std::optional<std::string> saved[3];
};

// One call of ZelNumberFormat_format with its expected text; the integer digit minimum pads with
// zeros, so 7 with 2 gives "07".
struct Case
{
    double value;
    ZelNumberFormat format;
    int64_t minimumIntegerDigits, minimumDecimals, maximumDecimals;
    bool separator;
    const char *expected;
};

std::string format(const Case &c)
{
    return take(ZelNumberFormat_format(c.value, c.format, c.minimumIntegerDigits, c.minimumDecimals, c.maximumDecimals, c.separator));
}

}  // namespace

TEST(NumberFormat, FormatsInTheUserLocale)
{
    const ZelNumberFormat decimal = ZelNumberFormat_Decimal, percentage = ZelNumberFormat_Percentage;
    {
        ScopedUserLocale english("en_US.UTF-8");
        // The separator only adds grouping ("1,234.500"). Percentage scales by 100 ("50%"). The
        // unknown format 9 is written like a decimal, and a maximum of one decimal keeps "2.5".
        const Case cases[] = {
            {0.5, decimal, 1, 3, 3, false, "0.500"},
            {0.5, decimal, 1, 3, 3, true, "0.500"},
            {1234.5, decimal, 1, 3, 3, true, "1,234.500"},
            {1234.5, decimal, 1, 3, 3, false, "1234.500"},
            {-1.25, decimal, 1, 3, 3, false, "-1.250"},
            {7, decimal, 2, 0, 0, false, "07"},
            {123, decimal, 2, 0, 0, false, "123"},
            {-1, decimal, 1, 0, 0, false, "-1"},
            {0.5, percentage, 1, 0, 0, false, "50%"},
            {2.5, ZelNumberFormat(9), 1, 0, 1, false, "2.5"},
            {7, decimal, 2 + (int64_t(1) << 32), 0, 0, false, "07"},  // only the low 32 bits count
        };
        for (const Case &c : cases)
            EXPECT_EQ(format(c), c.expected) << c.value;
    }
    {
        // German swaps the marks: a decimal comma and '.' for grouping.
        ScopedUserLocale german("de_DE.UTF-8");
        EXPECT_EQ(format({0.5, decimal, 1, 3, 3, false, ""}), "0,500");
        EXPECT_EQ(format({1234.5, decimal, 1, 3, 3, true, ""}), "1.234,500");
    }
    {
        // With LC_ALL unset, LC_NUMERIC decides over LANG, so the comma appears although LANG is
        // English.
        ScopedUserLocale numericOnly(nullptr, "de_DE.UTF-8", "en_US.UTF-8");
        EXPECT_EQ(format({0.5, decimal, 1, 3, 3, false, ""}), "0,500");
    }
    {
        // With all three unset the default '.' is used.
        ScopedUserLocale none(nullptr);
        EXPECT_EQ(format({0.5, decimal, 1, 3, 3, false, ""}), "0.500");
    }
}

// The parameter editors write these texts into the shader source and the parameter file.
TEST(NumberFormat, CLocalePathIgnoresADecimalCommaLocale)
{
    ScopedUserLocale german("de_DE.UTF-8");
    locale_t de = newlocale(LC_ALL_MASK, "de_DE.UTF-8", nullptr);
    ASSERT_NE(de, locale_t(0)) << "the de_DE.UTF-8 locale is needed";
    // Sets the thread locale as well as the environment, so both paths see German.
    locale_t previous = uselocale(de);

    struct
    {
        double value;
        int64_t minimumIntegerDigits, decimals;
        const char *expected;
    } cases[] = {{0.5, 1, 3, "0.500"}, {-1.25, 1, 3, "-1.250"}, {1234.5, 1, 3, "1234.500"}, {3, 1, 0, "3"}, {1, 2, 0, "01"}};
    for (const auto &c : cases)
    {
        // The separator is asked for, yet 1234.5 comes out as "1234.500" without grouping.
        std::string text = take(ZelNumberFormat_formatInCLocale(c.value, ZelNumberFormat_Decimal, c.minimumIntegerDigits,
                                                               c.decimals, c.decimals, true));
        EXPECT_EQ(text, c.expected);
        // Reading the text back with the C locale must give the value again.
        EXPECT_DOUBLE_EQ(strtod_l(text.c_str(), nullptr, ZelNumber_cLocale()), c.value);
    }
    // Under the same settings the user-locale path still writes the decimal comma.
    EXPECT_EQ(take(ZelNumberFormat_format(0.5, ZelNumberFormat_Decimal, 1, 3, 3, false)), "0,500");

    // The previous thread locale is put back before de is freed, since POSIX leaves freeing the
    // current locale undefined.
    uselocale(previous);
    freelocale(de);
}

TEST(NumberFormat, Enumeration)
{
    struct
    {
        const char *json;
        ZelNumberFormat value;
    } reads[] = {{"\"Percent\"", ZelNumberFormat_Decimal},
                 {"\"currency\"", ZelNumberFormat_Currency},
                 {"\"percentage\"", ZelNumberFormat_Percentage},
                 {"1", ZelNumberFormat_Decimal}};
    for (const auto &r : reads)
    {
        json_object *js = json_tokener_parse(r.json);
        EXPECT_EQ(ZelNumberFormat_makeFromJson(js), r.value) << r.json;
        json_object_put(js);
    }
    EXPECT_EQ(ZelNumberFormat_makeFromJson(nullptr), ZelNumberFormat_Decimal);
    EXPECT_EQ(ZelTest_take(ZelNumberFormat_getSummary(ZelNumberFormat_Percentage)), "Percentage");
    EXPECT_EQ(ZelTest_take(ZelNumberFormat_getString(ZelNumberFormat_Currency)), "\"currency\"");
    // An out-of-range value is written as "decimal".
    EXPECT_EQ(ZelTest_take(ZelNumberFormat_getString(ZelNumberFormat(7))), "\"decimal\"");
    EXPECT_TRUE(ZelNumberFormat_isLessThan(ZelNumberFormat_Decimal, ZelNumberFormat_Currency));
    EXPECT_FALSE(ZelNumberFormat_isLessThan(ZelNumberFormat_Currency, ZelNumberFormat_Currency));

    ZelTestHeld<ZelList_ZelNumberFormat> allowed(ZelNumberFormat_getAllowedValues());
    // Allowed values come in the order decimal, percentage, currency, which is also the order
    // isLessThan uses.
    EXPECT_EQ(ZelTest_take(ZelList_ZelNumberFormat_getString(allowed)), "[\"decimal\",\"percentage\",\"currency\"]");
    EXPECT_EQ(ZelTest_take(ZelList_ZelNumberFormat_getSummary(allowed)),
              "List containing 3 items: <ul>\n<li>Decimal</li>\n<li>Percentage</li>\n<li>Currency</li></ul>");
    // A null list yields Decimal.
    EXPECT_EQ(ZelListGetValue_ZelNumberFormat(nullptr, 1), ZelNumberFormat_Decimal);
}
