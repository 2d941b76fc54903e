// The colour of a 1×1 PNG screenshot. With one pixel and no earlier scanline every PNG filter
// leaves the bytes as they are, so inflating the image data is all the decoding needed.
import { inflateSync } from "node:zlib";

export function singlePixelColour(png: Buffer): string {
  let offset = 8;
  const data: Buffer[] = [];
  let colourType = -1;
  while (offset < png.length) {
    const length = png.readUInt32BE(offset);
    const type = png.toString("ascii", offset + 4, offset + 8);
    const body = png.subarray(offset + 8, offset + 8 + length);
    if (type === "IHDR") {
      if (body.readUInt32BE(0) !== 1 || body.readUInt32BE(4) !== 1 || body[8] !== 8) {
        throw new Error("expected a 1×1 image with 8-bit channels");
      }
      colourType = body[9];
    }
    if (type === "IDAT") data.push(body);
    offset += 12 + length;
  }
  if (colourType !== 2 && colourType !== 6) throw new Error(`unexpected PNG colour type ${colourType}`);
  const [, r, g, b] = inflateSync(Buffer.concat(data));
  return "#" + [r, g, b].map((channel) => channel.toString(16).padStart(2, "0")).join("");
}
