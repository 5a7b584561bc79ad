# The Debian package: `cpack -G DEB` in the build folder (scripts/make-package.sh) makes
# snapmend_<version>_<arch>.deb from the install rules, installed below /usr.
#
# CPack rather than debhelper: the package is made from the very install rules that
# `cmake --install` follows, the version comes from the project alone, and no debian/
# folder repeats the build's settings. dpkg-shlibdeps computes the libraries' packages;
# what is loaded at run time and not linked is listed below by hand.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME snapmend)
set(CPACK_PACKAGE_VERSION "${SNAPMEND_VERSION_TEXT}")
set(CPACK_PACKAGE_VENDOR Tarvex)
set(CPACK_PACKAGE_CONTACT "Tarvex <${SNAPMEND_SUPPORT_MAIL}>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "recovery wizard for lost pictures, videos and music")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"Tarvex Snapmend finds pictures, camera RAW files, videos and music that were
deleted from a memory card, a USB stick, a hard disk or a disk image, or that
were lost when the card was formatted. It recognises files by their content, so
deleted files and files on damaged cards are found alike, and copies the chosen
ones into a folder. The scanned device is only ever read.

The package holds the wizard (snapmend), the same engine on the command line
(snapmend-cli) and the updater (upkeeper).")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)   # snapmend_<version>_<arch>.deb
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${SNAPMEND_WEB_SITE}")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# Linked libraries: found by dpkg-shlibdeps and appended to the list below.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(NOT SNAPMEND_ENGINE_ONLY)
  # Loaded at run time, not linked: the GStreamer elements Qt Multimedia plays the
  # previews with (playbin and the decoders), Qt's image readers for TIFF, Targa and
  # WebP, and the SVG icon engine for the artwork.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS
      "gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, gstreamer1.0-libav, qt6-image-formats-plugins, libqt6svg6")
  # Reading cards as a normal user (udisks2 asks polkit), Qt's own translations of the
  # standard buttons and dialogs, opening the help and folders in the desktop's
  # programs, and a native Wayland window.
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "udisks2, qt6-translations-l10n, xdg-utils, qt6-wayland")
endif()

include(CPack)
