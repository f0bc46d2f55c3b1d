#!/usr/bin/env bash
# Behind a proxy that wants a password (the desktop's http_proxy): the
# client asks once in its sign-in dialog, for the engine and the channel
# fetch alike; a wrong password is asked again, without a storm of
# requests; the page and the channel list come through the proxy.
# Ticked, the password goes to the desktop's keyring (GNOME Keyring) and
# the next start asks nothing; without a keyring it is kept for the
# session only. Names resolve through a private /etc/hosts: the engine
# never sends a loopback address to a proxy.
# Usage: proxy_test.sh VELTROCRM DEMO_SERVER CHANNEL_SERVER WINDOW_SHOT
set -uo pipefail
. "$(dirname "$0")/lib.sh"
# A D-Bus session that starts nothing: the keyring is there only once
# the test starts it.
in_namespaces --dbus -- "$@"
exe=$1 demo=$2 channels=$3 shot=$4
export LANG=zh_CN.UTF-8
private_install "$exe"
trap 'cleanup_install' EXIT
private_etc_and_run
echo '127.0.0.1 crm.test channels.test' >> /etc/hosts
echo '[]' > "$work/channels.json"
"$channels" "$work/channels.json" 0 > "$work/channel-port" 2>/dev/null &
/usr/bin/python3 "$(dirname "$0")/auth_proxy.py" alice s3cret "$work/proxy-port" "$work/proxy.log" &
"$demo" 0 "$work/site" > "$work/port" 2>/dev/null &
demo_pid=$!
wait_until 5 test -s "$work/channel-port" && wait_until 5 test -s "$work/proxy-port" && wait_until 5 test -s "$work/port" ||
  { echo "servers did not start"; exit 1; }
cat > "$work/site/index.html" <<'HTML'
<!DOCTYPE html><html><head><meta charset="utf-8"><title>proxy</title></head>
<body style="margin:0;background:#fff;color:#c01020;font:bold 60px sans-serif">
<p>through the proxy</p><img src="/logo.png"><script src="/missing.js"></script></body></html>
HTML
export http_proxy=http://127.0.0.1:$(cat "$work/proxy-port") https_proxy=http://127.0.0.1:$(cat "$work/proxy-port")
start() {
  "$work/app/veltrocrm" --start-url="http://crm.test:$(cat "$work/port")/index.html" \
    --channel-service="channels.test:$(cat "$work/channel-port")" > "$work/client.out" 2>&1 &
  client_pid=$!
}
stop() {
  kill "$client_pid"
  wait "$client_pid"
}
start
title=代理服务器登录
program_log="$work/app/log/软件日志$(date +%Y%m%d).txt"
logged() { iconv -f UTF-16LE -t UTF-8 "$program_log" 2>/dev/null | grep "$1" > /dev/null; }
sign_in() {  # sign_in USER PASSWORD [remember]
  activate "$(client_window "$title")"
  xdotool type --delay 20 "$1"
  xdotool key Tab
  xdotool type --delay 20 "$2"
  [ -n "${3:-}" ] && xdotool key Tab space
  xdotool key Return
}

check "the proxy's sign-in dialog is shown" wait_until 30 shown "$title"
check "the dialog is painted" wait_until 10 drawn proxy-sign-in "$(client_window "$title")"
sign_in alice wrong
check "a wrong password is asked again" wait_until 20 logged 'sign-in refused by proxy 127.0.0.1'
check "in the dialog again" wait_until 20 shown "$title"
check "the dialog says the password was wrong" wait_until 10 drawn proxy-sign-in-refused "$(client_window "$title")"
sign_in alice s3cret remember
wait_for_main
check "the page comes through the proxy" wait_until 30 painted proxy-page "$main" c01020
check "the channel list came through the proxy, signed in" \
  wait_until 20 grep -q '^ok GET http://channels.test:[0-9]*/home/index/getAllChannelByAppId' "$work/proxy.log"
check "the page was loaded signed in" grep -q '^ok GET http://crm.test:[0-9]*/index.html' "$work/proxy.log"
unsigned=$(grep -c '^none ' "$work/proxy.log")
echo "requests without credentials: $unsigned"
check "at most 3 requests went without credentials" test "$unsigned" -le 3
check "no dialog is left" wait_until 10 not_shown "$title"
check "without a keyring the password is kept for the session only" logged 'kept for this session only: no keyring'
stop
start
check "so the next start asks again" wait_until 30 shown "$title"
stop

# With the desktop's keyring.
printf 'login' | gnome-keyring-daemon --unlock --components=secrets --daemonize > "$work/keyring.env" 2>/dev/null
keyring_up() {
  dbus-send --session --dest=org.freedesktop.DBus --print-reply /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q true
}
check "the keyring is up" wait_until 10 keyring_up
start
check "with a keyring the dialog is shown once more" wait_until 30 shown "$title"
sign_in alice s3cret remember
wait_for_main
check "the page comes through the proxy" wait_until 30 painted proxy-page-keyring "$main" c01020
check "the password is in the keyring" wait_until 10 bash -c \
  "secret-tool lookup place 'proxy 127.0.0.1 Company proxy' user alice | grep -qx s3cret"
stop
: > "$work/proxy.log"
start
wait_for_main
check "the next start signs in from the keyring" wait_until 30 painted proxy-page-remembered "$main" c01020
check "without a dialog" not_shown "$title"
check "and signed in" grep -q '^ok GET http://crm.test:[0-9]*/index.html' "$work/proxy.log"
stop

# Cancelled once, the proxy is not asked in a storm, nor the user again when
# the page and the channel list ask one after the other: the user sees the
# failure page, and its 刷新重试 and F5 ask again.
secret-tool clear place 'proxy 127.0.0.1 Company proxy'
: > "$work/proxy.log"
start
check "asked to sign in" wait_until 15 shown "$title"
press "$title" Escape
check "cancelled, the dialog goes" wait_until 10 not_shown "$title"
wait_for_main
check "cancelled, the failure page is shown" wait_until 30 painted proxy-cancelled "$main" 000000
unsigned=$(grep -c '^none ' "$work/proxy.log")
echo "requests without credentials after cancelling: $unsigned"
check "and the proxy saw a few requests only" test "$unsigned" -le 4
check "and the dialog has not come back" not_shown "$title"
press "$main_title" Tab
press "$main_title" Return
check "the failure page's 刷新重试 asks again" wait_until 20 shown "$title"
press "$title" Escape
check "cancelled again, the dialog goes" wait_until 10 not_shown "$title"
press "$main_title" F5
check "F5 asks again" wait_until 20 shown "$title"
stop

# A password given in the proxy's address is used without asking, and is
# in no log, no command line and no environment of the client's processes.
secret-tool clear place 'proxy 127.0.0.1 Company proxy'
: > "$work/proxy.log"
(unset http_proxy https_proxy
  "$work/app/veltrocrm" --start-url="http://crm.test:$(cat "$work/port")/index.html" \
    --channel-service="channels.test:$(cat "$work/channel-port")" \
    --proxy-server="http://alice:s3cret@127.0.0.1:$(cat "$work/proxy-port")" > "$work/client.out" 2>&1 &
  echo $! > "$work/client-pid")
client_pid=$(cat "$work/client-pid")
wait_for_main
check "the password in the proxy's address signs in" wait_until 30 painted proxy-address-password "$main" c01020
check "without a dialog" not_shown "$title"
check "the page went through the proxy signed in" grep -q '^ok GET http://crm.test:[0-9]*/index.html' "$work/proxy.log"
check "the client's command line shows no password" bash -c "! tr '\\0' ' ' < /proc/$client_pid/cmdline | grep -q s3cret"
check "no process's environment holds it" bash -c "! grep -lqs s3cret /proc/[0-9]*/environ"
check "the password is in no log or plain file" bash -c "! grep -rq s3cret '$work/app/log' '$HOME'"
finish
