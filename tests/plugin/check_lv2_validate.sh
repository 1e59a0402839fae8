#!/usr/bin/env bash
# Validates the LV2 bundle's Turtle files against the LV2 vocabularies installed on the system, with
# lv2_validate (Debian lv2-dev, with sord_validate from sordi): any error fails. Checks that the
# plug-in is of the given LV2 class (the one hosts file it under, and a subclass of lv2:Plugin in
# lv2core), that the bundle names the maker's website as its maintainer's homepage and no empty
# address (which a host would read as the file itself), and that every host control is a parameter
# of its own: as many distinct parameters as there are controls, each writable by the host, each
# with its own label.
set -euo pipefail
bundle="$1"
uri="$2"
controls="$3"
website="$4"
pluginClass="$5"

[ -d "$bundle" ] || { echo "no LV2 bundle at $bundle"; exit 1; }
command -v lv2_validate >/dev/null || { echo "lv2_validate is missing (Debian lv2-dev)"; exit 1; }
command -v sord_validate >/dev/null || { echo "sord_validate is missing (Debian sordi)"; exit 1; }
command -v sordi >/dev/null || { echo "sordi is missing (Debian sordi)"; exit 1; }

ttls=()
for ttl in "$bundle"/*.ttl; do ttls+=("$ttl"); done
status=0
report="$(lv2_validate "${ttls[@]}" 2>&1)" || status=$?

if [ "$status" -ne 0 ] || grep -q '^error: ' <<<"$report" || ! grep -q '^Found 0 errors' <<<"$report"; then
    echo "lv2_validate reports errors:"
    grep -v '^Skipping ' <<<"$report" | tail -n 40
    exit 1
fi

triples="$(sordi "file://$(cd "$bundle" && pwd)/dsp.ttl")"
rdfType="<http://www.w3.org/1999/02/22-rdf-syntax-ns#type>"

# The class hosts list the plug-in under, which lv2core makes a kind of plug-in.
grep -qF "<$uri> $rdfType <$pluginClass>" <<<"$triples" ||
    { echo "$uri is not of the class $pluginClass:"; grep -F "<$uri> $rdfType" <<<"$triples"; exit 1; }
lv2core=/usr/lib/lv2/core.lv2/lv2core.ttl
[ -f "$lv2core" ] || { echo "lv2core's vocabulary is missing (Debian lv2-dev)"; exit 1; }
subclasses="$(sordi "file://$lv2core" | grep -F '<http://www.w3.org/2000/01/rdf-schema#subClassOf>')"
class="$pluginClass"
for _ in 1 2 3 4 5; do
    [ "$class" = "http://lv2plug.in/ns/lv2core#Plugin" ] && break
    class="$(awk -v subject="<$class>" '$1 == subject { print substr($3, 2, length($3) - 2); exit }' <<<"$subclasses")"
done
[ "$class" = "http://lv2plug.in/ns/lv2core#Plugin" ] || { echo "$pluginClass is no plug-in class of lv2core"; exit 1; }

# The plug-in is the project its maintainer and release describe; the maker's website, and no
# empty address.
grep -qF "<$uri> $rdfType <http://usefulinc.com/ns/doap#Project>" <<<"$triples" || { echo "$uri is not a doap:Project"; exit 1; }
grep -qF "<http://xmlns.com/foaf/0.1/homepage> <$website>" <<<"$triples" ||
    { echo "the maintainer's homepage is not $website:"; grep -F 'foaf/0.1/' <<<"$triples"; exit 1; }
folder="file://$(cd "$bundle" && pwd)/"
if grep -E "> <${folder}(dsp\.ttl)?> \.$" <<<"$triples"; then
    echo "an empty address names the bundle's own file"; exit 1
fi

# Every control a parameter of its own.
parameters="$(grep -F '<http://lv2plug.in/ns/lv2core#Parameter>' <<<"$triples" | awk '{ print $1 }' | sort -u)"
writable="$(grep -F '<http://lv2plug.in/ns/ext/patch#writable>' <<<"$triples" | awk '{ print $3 }' | sort -u)"
labels="$(grep -F '<http://www.w3.org/2000/01/rdf-schema#label>' <<<"$triples" |
          grep -F -f <(sed 's/^<//; s/>$//' <<<"$parameters") | awk '{ $1 = ""; $2 = ""; print }' | sort -u)"

count() { grep -c . <<<"$1" || true; }

[ "$(count "$parameters")" -eq "$controls" ] ||
    { echo "$(count "$parameters") distinct parameters for $controls controls:"; echo "$parameters"; exit 1; }
[ "$(count "$writable")" -eq "$controls" ] ||
    { echo "$(count "$writable") writable parameters for $controls controls:"; echo "$writable"; exit 1; }
[ "$writable" = "$parameters" ] || { echo "the writable parameters are not the declared ones"; exit 1; }
[ "$(count "$labels")" -eq "$controls" ] ||
    { echo "$(count "$labels") distinct labels for $controls controls:"; echo "$labels"; exit 1; }

echo "lv2_validate finds no error; the plug-in is a $pluginClass; the maintainer's homepage is $website; each of the $controls controls is a parameter of its own"
