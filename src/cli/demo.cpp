// Encrypts a text given on standard input and opens the token again.
#include <iostream>
#include <iterator>
#include <string>

#include "cipher/decrypt.h"
#include "cipher/encrypt.h"

int main(int argc, char** argv) {
    const std::string password = argc > 1 ? argv[1] : "";
    const std::string text{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
    const std::string token = qorvane::encryptText(text, password);
    std::cout << "token:  " << token << "\nopened: " << qorvane::decryptToken(token, password) << "\n";
}
