#pragma once

#include <cstring>
#include <string>
#include <vector>

// Overwrites a string's bytes before it is released: command lines and passwords
// may carry a Wi-Fi key, which must not linger in freed memory.
inline void WipeString(std::string& text) {
    if (!text.empty())
        explicit_bzero(text.data(), text.size());
    text.clear();
}

inline void WipeStrings(std::vector<std::string>& texts) {
    for (std::string& text : texts)
        WipeString(text);
    texts.clear();
}
