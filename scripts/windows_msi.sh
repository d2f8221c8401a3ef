#!/usr/bin/env bash
# The Windows installer: an MSI made with wixl (msitools) from the folder that
# scripts/windows_cross.sh stages for the ZIP, so both carry the same files.
#
#   bash scripts/windows_msi.sh STAGE VERSION OUT.msi
#
# Per user, without elevation: %LOCALAPPDATA%\Programs\Tessarine, a shortcut in the user's
# Start menu, an Apps & features entry (the MSI's own, with version and publisher). A newer
# MSI replaces an older one in place (a major upgrade that removes the old one first); the
# custom actions of scripts/windows-installer/installer_actions.c end a running clock first
# (and start the installed one again afterwards, unless TESSARINE_NO_RESTART=1) and, on
# uninstall, remove the logon start value that names the installed program. The
# settings in %APPDATA%\Tessarine are the user's and no part of the MSI, so they stay.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
[ $# -eq 3 ] || { echo "usage: $0 STAGE VERSION OUT.msi" >&2; exit 2; }
stage=$(cd "$1" && pwd)
version=$2
out=$3
die() { printf 'windows_msi: error: %s\n' "$*" >&2; exit 1; }
[ -f "$stage/tessarine.exe" ] || die "no tessarine.exe in $stage"
[[ "$version" =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || die "version $version is not MAJOR.MINOR.PATCH"
command -v wixl >/dev/null || die "no wixl (bash scripts/setup.sh --windows)"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

x86_64-w64-mingw32-gcc -O2 -Wall -Wextra -Werror -shared -static-libgcc -s \
  -o "$work/installer_actions.dll" "$here/windows-installer/installer_actions.c" -lmsi -luserenv

xml_escape() {
  local s=${1//&/&amp;}
  s=${s//</&lt;}
  s=${s//>/&gt;}
  printf '%s' "${s//\"/&quot;}"
}

# One component per file, keyed by the file, in the folder tree of the stage. Every folder
# is removed again on uninstall once it is empty.
n=0
emit_dir() {
  local dir=$1 indent=$2 entry name id
  for entry in "$dir"/*; do
    [ -f "$entry" ] || continue
    n=$((n + 1))
    name=$(basename "$entry")
    id=f$n
    [ "$entry" = "$stage/tessarine.exe" ] && id=tessarine_exe
    printf '%s<Component Id="c%d" Guid="*">\n' "$indent" "$n"
    printf '%s  <File Id="%s" Name="%s" Source="%s" KeyPath="yes"/>\n' "$indent" "$id" \
      "$(xml_escape "$name")" "$(xml_escape "stage${entry#"$stage"}")"
    printf '%s  <RemoveFolder Id="r%d" On="uninstall"/>\n' "$indent" "$n"
    printf '%s</Component>\n' "$indent"
    echo "c$n" >>"$work/components"
  done
  for entry in "$dir"/*; do
    [ -d "$entry" ] || continue
    n=$((n + 1))
    printf '%s<Directory Id="d%d" Name="%s">\n' "$indent" "$n" "$(xml_escape "$(basename "$entry")")"
    emit_dir "$entry" "$indent  "
    printf '%s</Directory>\n' "$indent"
  done
}
: >"$work/components"
emit_dir "$stage" "            " >"$work/files.xml"
[ -s "$work/components" ] || die "no files in $stage"

# Fixed for the product's whole life: it is what makes a newer MSI an upgrade of this one.
upgrade_code=5d46d42b-5018-41a9-921a-0d510d3b181a
{
  cat <<EOF
<?xml version="1.0" encoding="utf-8"?>
<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">
  <Product Id="*" Name="Tessarine" Language="1041" Codepage="932" Version="$version"
           Manufacturer="Tessarine" UpgradeCode="$upgrade_code">
    <Package InstallerVersion="500" Compressed="yes" InstallScope="perUser"
             Description="Tessarine $version" Manufacturer="Tessarine"/>
    <MajorUpgrade DowngradeErrorMessage="A newer version of Tessarine is already installed."/>
    <Media Id="1" Cabinet="tessarine.cab" EmbedCab="yes"/>
    <Icon Id="tessarine.ico" SourceFile="stage/icon.ico"/>
    <Property Id="ARPPRODUCTICON" Value="tessarine.ico"/>
    <Property Id="ARPNOMODIFY" Value="1"/>
    <Binary Id="InstallerActions" SourceFile="installer_actions.dll"/>
    <CustomAction Id="EndClock" BinaryKey="InstallerActions" DllEntry="end_clock"
                  Execute="immediate" Return="ignore"/>
    <CustomAction Id="ForgetRun" BinaryKey="InstallerActions" DllEntry="forget_run"
                  Execute="immediate" Return="ignore"/>
    <CustomAction Id="RememberRun" BinaryKey="InstallerActions" DllEntry="remember_run"
                  Execute="immediate" Return="ignore"/>
    <CustomAction Id="RestoreRun" BinaryKey="InstallerActions" DllEntry="restore_run"
                  Execute="immediate" Return="ignore"/>
    <CustomAction Id="RestartClock" BinaryKey="InstallerActions" DllEntry="restart_clock"
                  Execute="immediate" Return="ignore"/>
    <CustomAction Id="SetInstallLocation" Property="ARPINSTALLLOCATION" Value="[INSTALLDIR]"/>
    <!-- Explicit places (wixl does not order Before/After): after CostFinalize, where
         INSTALLDIR is known, and before InstallValidate, which looks for files in use; the
         old version goes before the new one comes. -->
    <InstallExecuteSequence>
      <Custom Action="SetInstallLocation" Sequence="1389">1</Custom>
      <Custom Action="EndClock" Sequence="1390">1</Custom>
      <Custom Action="ForgetRun" Sequence="1391">REMOVE~="ALL" AND NOT UPGRADINGPRODUCTCODE</Custom>
      <Custom Action="RememberRun" Sequence="1392">WIX_UPGRADE_DETECTED</Custom>
      <RemoveExistingProducts Sequence="1401"/>
      <Custom Action="RestoreRun" Sequence="1402">RunValueBeforeUpgrade</Custom>
      <!-- Once the files are in place; TESSARINE_NO_RESTART=1 keeps a deployment's silent
           install from starting a clock. -->
      <Custom Action="RestartClock" Sequence="6700">ClockEnded AND NOT (REMOVE~="ALL") AND TESSARINE_NO_RESTART&lt;&gt;"1"</Custom>
    </InstallExecuteSequence>
    <Directory Id="TARGETDIR" Name="SourceDir">
      <Directory Id="LocalAppDataFolder">
        <Directory Id="UserPrograms" Name="Programs">
          <Directory Id="INSTALLDIR" Name="Tessarine">
EOF
  cat "$work/files.xml"
  cat <<EOF
          </Directory>
        </Directory>
      </Directory>
      <Directory Id="ProgramMenuFolder">
        <Component Id="shortcut" Guid="*">
          <Shortcut Id="start_menu" Name="Tessarine" Target="[#tessarine_exe]"
                    WorkingDirectory="INSTALLDIR" Icon="tessarine.ico"/>
          <RegistryValue Root="HKCU" Key="Software\\Tessarine\\Installer" Name="shortcut"
                         Type="integer" Value="1" KeyPath="yes"/>
        </Component>
      </Directory>
    </Directory>
    <Feature Id="program" Level="1">
      <ComponentRef Id="shortcut"/>
EOF
  sed 's/.*/      <ComponentRef Id="&"\/>/' "$work/components"
  cat <<EOF
    </Feature>
  </Product>
</Wix>
EOF
} >"$work/tessarine.wxs"

# wixl finds sources only by paths relative to where it runs.
ln -s "$stage" "$work/stage"
mkdir -p "$(dirname "$out")"
out=$(cd "$(dirname "$out")" && pwd)/$(basename "$out")
(cd "$work" && wixl -a x64 -o "$out" tessarine.wxs) 2>"$work/wixl.log" 2>"$work/wixl.log" || { cat "$work/wixl.log" >&2; die "wixl failed"; }
# wixl warns on stderr about attributes it does not know; none is expected here.
if grep -q 'WARNING\|CRITICAL' "$work/wixl.log"; then
  cat "$work/wixl.log" >&2
  die "wixl did not take the whole description"
fi
