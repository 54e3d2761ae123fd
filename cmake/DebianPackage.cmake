# The Debian package, built by `cpack -G DEB` in a build folder (or the
# `package` target): the programs, the desktop entry, the icon and the manual
# pages, under /usr. The libraries the programs link are found by
# dpkg-shlibdeps; what they need without linking it is named here.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME qorvane)
set(CPACK_PACKAGE_VENDOR Qorvane)
if(NOT CPACK_PACKAGE_CONTACT)
  set(CPACK_PACKAGE_CONTACT "Qorvane developers <qorvane@example.org>")
endif()
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "turn a text and a password into a token of hexadecimal digits, and back")
set(CPACK_PACKAGE_DESCRIPTION [=[Qorvane turns a text and a password into a token, one line of upper-case
hexadecimal digits that can be pasted anywhere, and turns the token and the
same password back into the text. Tokens are byte for byte exchangeable with
installations on Windows that use code page 936 (GBK).

The package holds the window (qorvane) and the command-line companion
(qorvane-cli). Qorvane keeps a text from casual eyes; it is no protection
against anyone who sets out to break it.]=])
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
if(QORVANE_BUILD_APP)
  # The window's captions are Chinese: without a CJK font they show as boxes.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-wqy-microhei | fonts-noto-cjk | fonts-wqy-zenhei | fonts-arphic-uming")
endif()

include(CPack)
