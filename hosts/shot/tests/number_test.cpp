// trackshot's numbers against the table of the syntax the web page takes too
// (hosts/shot/tests/number_syntax.txt).
#include "hosts/shot/shot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct NumberCase {
    std::string text;    // decoded
    std::string seconds; // "-" when refused as a time
    std::string rate;    // "-" when refused as a rate
};

// "%41" is the byte 0x41, as in an address.
std::string Decode(const std::string& encoded) {
    std::string out;
    for (size_t i = 0; i < encoded.size(); i++) {
        if (encoded[i] == '%' && i + 2 < encoded.size()) {
            out += char(std::stoi(encoded.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += encoded[i];
        }
    }
    return out;
}

std::vector<NumberCase> ReadCases() {
    std::ifstream in(TRACK_NUMBER_CASES);
    EXPECT_TRUE(in) << TRACK_NUMBER_CASES;
    std::vector<NumberCase> cases;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        size_t close = line.find('"', 1);
        EXPECT_TRUE(line[0] == '"' && close != std::string::npos) << line;
        NumberCase c{Decode(line.substr(1, close - 1)), "", ""};
        std::istringstream rest(line.substr(close + 1));
        rest >> c.seconds >> c.rate;
        EXPECT_FALSE(c.rate.empty()) << line;
        cases.push_back(c);
    }
    return cases;
}

TEST(Numbers, TimesAndRatesTakeTheTablesSyntax) {
    std::vector<NumberCase> cases = ReadCases();
    ASSERT_GT(cases.size(), 40u);
    for (const NumberCase& c : cases) {
        shot::Options time, rate;
        std::string error;
        bool timeTaken = shot::ParseArgs({"--times", c.text, "-o", "f.png"}, &time, &error);
        EXPECT_EQ(timeTaken, c.seconds != "-") << "'" << c.text << "' as a time: " << error;
        if (timeTaken && c.seconds != "-") {
            EXPECT_EQ(time.times.at(0), std::strtof(c.seconds.c_str(), nullptr)) << c.text;
        }
        bool rateTaken =
            shot::ParseArgs({"--times", "1", "--fps", c.text, "-o", "f.png"}, &rate, &error);
        EXPECT_EQ(rateTaken, c.rate != "-") << "'" << c.text << "' as a rate: " << error;
        if (rateTaken && c.rate != "-") {
            EXPECT_EQ(rate.rate, std::strtod(c.rate.c_str(), nullptr)) << c.text;
        }
    }
}

} // namespace
