# The Debian package (cpack -G DEB), as scripts/package.sh builds it.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tavolen)
set(CPACK_PACKAGE_VENDOR "Tavolen")
set(CPACK_PACKAGE_CONTACT "Tavolen <packages@tavolen.example>")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://tavolen.example/")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop currency converter")
set(CPACK_PACKAGE_DESCRIPTION [[
Tavolen Converter converts an amount from one currency to another at the
rates of a rate service, asked in the background. Its window offers six
looks and keeps its place, look, amount, currencies and last result
between runs.]])
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

# tavolen_<version>_<arch>.deb
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The linked libraries' packages come from dpkg-shlibdeps. What the program
# opens only at run time it cannot see: libcurl, and Qt's platform plugins
# (Qt itself only recommends them, but without one no window opens).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcurl4 (>= 7.88), qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland")

include(CPack)
