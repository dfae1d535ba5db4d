// The shadow map's pixel stage: depth only.
precision highp float;
void main() {}
