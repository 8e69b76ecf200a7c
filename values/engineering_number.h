// Numbers of any magnitude as text with a fixed number of significant digits: with an SI prefix, plain,
// or with an exponent; and the parser of numbers with SI prefixes.
#pragma once

#include <string>

// x split into a mantissa in [1, 10) rounded to `digits` significant digits and a decimal exponent.
// Numbers below 1E-40 (zero included) give 0 with exponent 0.
double NormalizeMantissa(double x, int digits, int& exponent);

// Modes of the formatters.
enum EngineeringMode {
    ENG_PREFIX = 0,   // SI prefix for exponents -12 to 14, else an exponent
    ENG_PLAIN = 1,    // plain for exponents -3 to 5, else an exponent
    ENG_EXPONENT = 2, // always an exponent
};

// Fixed decimals for the significant digits.
void FormatNumberF(double x, int digits, int mode, std::string& text);
// The general form (%g).
void FormatNumberG(double x, int digits, int mode, std::string& text);
void FormatNumber(double x, int digits, int mode, bool general, std::string& text);

// Sign, digits, a decimal point ("." or ","), an exponent and an SI prefix; a blank ends the number.
// On failure the value is 0 and the result false.
bool ParseEngineeringNumber(const std::string& text, double& value);
