# Compiler flags shared by every target of the project.

# The same floating-point bytes on x86 and AArch64: no silent fusing of multiply and add.
add_compile_options(-ffp-contract=off)
add_compile_options(-Wall -Wextra -Wpedantic -Wshadow -Wno-unused-parameter)

if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64" AND NOT ANDROID)
  # AVX2 for Highway's static dispatch, on the development host (Android's x86 images are emulators
  # that need not have it).
  add_compile_options(-march=x86-64-v3)
  add_compile_definitions(HWY_DISABLE_PCLMUL_AES)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "aarch64|arm64|ARM64")
  # Highway marks its NEON code with the crypto extension; the code around it must have the same
  # features, or g++ refuses to inline the vector helpers into their callers.
  add_compile_options(-march=armv8-a+crypto)
endif()

if(LUMESSE_SANITIZE)
  add_compile_options(-fsanitize=${LUMESSE_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  if(LUMESSE_SANITIZE MATCHES "undefined")
    add_compile_options(-fsanitize=float-cast-overflow)
  endif()
  add_link_options(-fsanitize=${LUMESSE_SANITIZE})
endif()

if(ANDROID)
  # 16 KB pages on current devices.
  add_link_options(-Wl,-z,max-page-size=16384)
endif()
