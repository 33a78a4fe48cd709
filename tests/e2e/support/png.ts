import { readFile } from 'node:fs/promises'
import { inflateSync } from 'node:zlib'

/** A decoded 8-bit RGB or RGBA PNG, as the web view's screenshots are. */
export interface Picture {
  width: number
  height: number
  /** The pixel's colour as lower-case hex "rrggbb", alpha aside. */
  colourAt(x: number, y: number): string
}

/** Width and height from the header chunk. */
export async function pngSize(file: string): Promise<[number, number]> {
  const bytes = await readFile(file)
  if (bytes.subarray(12, 16).toString('latin1') !== 'IHDR') throw new Error(`${file} is not a PNG`)
  return [bytes.readUInt32BE(16), bytes.readUInt32BE(20)]
}

export async function readPng(file: string): Promise<Picture> {
  const bytes = await readFile(file)
  const [width, height] = await pngSize(file)
  const [depth, colourType, , , interlace] = bytes.subarray(24, 29)
  if (depth !== 8 || (colourType !== 2 && colourType !== 6) || interlace !== 0)
    throw new Error(`${file}: only 8-bit, non-interlaced RGB or RGBA is read here`)
  const channels = colourType === 6 ? 4 : 3

  const compressed: Buffer[] = []
  for (let at = 8; at < bytes.length;) {
    const length = bytes.readUInt32BE(at)
    if (bytes.subarray(at + 4, at + 8).toString('latin1') === 'IDAT')
      compressed.push(bytes.subarray(at + 8, at + 8 + length))
    at += 12 + length
  }
  const filtered = inflateSync(Buffer.concat(compressed))
  const stride = width * channels
  const pixels = Buffer.alloc(stride * height)
  for (let y = 0; y < height; y++) {
    const filter = filtered[y * (stride + 1)]
    for (let i = 0; i < stride; i++) {
      const raw = filtered[y * (stride + 1) + 1 + i]!
      const left = i >= channels ? pixels[y * stride + i - channels]! : 0
      const up = y > 0 ? pixels[(y - 1) * stride + i]! : 0
      const upLeft = y > 0 && i >= channels ? pixels[(y - 1) * stride + i - channels]! : 0
      pixels[y * stride + i] = (raw + unfilter(filter!, left, up, upLeft)) & 0xff
    }
  }
  return {
    width,
    height,
    colourAt: (x, y) => pixels.subarray(y * stride + x * channels, y * stride + x * channels + 3).toString('hex'),
  }
}

function unfilter(filter: number, left: number, up: number, upLeft: number): number {
  switch (filter) {
    case 0:
      return 0
    case 1:
      return left
    case 2:
      return up
    case 3:
      return (left + up) >> 1
    case 4: {
      const estimate = left + up - upLeft
      const [a, b, c] = [Math.abs(estimate - left), Math.abs(estimate - up), Math.abs(estimate - upLeft)]
      return a <= b && a <= c ? left : b <= c ? up : upLeft
    }
    default:
      throw new Error(`unknown PNG filter ${filter}`)
  }
}
