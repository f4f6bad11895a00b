# Sourced by the web build's scripts: settings for Debian 12's emscripten (3.1.6).
# emcc's JavaScript passes need Debian's node-acorn, which lives in /usr/share/nodejs: Debian's
# nodejs searches there, a node from elsewhere does not.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
