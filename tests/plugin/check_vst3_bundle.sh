#!/usr/bin/env bash
# Checks that a VST3 bundle holds the Linux module with the factory entry hosts look for, no
# undefined symbols of our own or of the system codecs, and that its factory names the maker's
# website to hosts.
set -euo pipefail
bundle="$1"
name="$2"
website="$3"
module="$bundle/Contents/x86_64-linux/$name.so"
[ -f "$module" ] || { echo "no module at $module"; exit 1; }
symbols=$(nm -D --defined-only "$module")
grep -qw GetPluginFactory <<<"$symbols" || { echo "GetPluginFactory not exported"; exit 1; }
if grep -q '_ZN4juce' <<<"$symbols"; then
    echo "the module exports JUCE symbols, which can bind to another plug-in's copy"; exit 1
fi
if ldd -r "$module" 2>&1 | grep -q 'undefined symbol'; then
    echo "undefined symbols:"; ldd -r "$module" 2>&1 | grep 'undefined symbol' | head; exit 1
fi

# The factory's information, as a host reads it: IPluginFactory::getFactoryInfo, the fourth entry
# of the factory's table of virtual functions, fills a PFactoryInfo (vendor, url, email, flags).
url="$(python3 - "$module" <<'EOF'
import ctypes, sys
module = ctypes.CDLL(sys.argv[1])
module.GetPluginFactory.restype = ctypes.c_void_p
factory = module.GetPluginFactory()
class PFactoryInfo(ctypes.Structure):
    _fields_ = [("vendor", ctypes.c_char * 64), ("url", ctypes.c_char * 256),
                ("email", ctypes.c_char * 128), ("flags", ctypes.c_int32)]
functions = ctypes.cast(factory, ctypes.POINTER(ctypes.POINTER(ctypes.c_void_p)))[0]
getFactoryInfo = ctypes.CFUNCTYPE(ctypes.c_int32, ctypes.c_void_p, ctypes.POINTER(PFactoryInfo))(functions[3])
info = PFactoryInfo()
if getFactoryInfo(factory, ctypes.byref(info)) != 0:
    sys.exit("getFactoryInfo failed")
print(info.url.decode())
EOF
)"
[ "$url" = "$website" ] || { echo "the factory's url is \"$url\", not the maker's website $website"; exit 1; }

echo "VST3 module $module exports its factory, which names $website"
