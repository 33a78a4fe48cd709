// @vitest-environment node
import { fileURLToPath } from 'node:url'
import { build } from 'vite'
import type { Rolldown } from 'vite'
import { beforeAll, describe, expect, it } from 'vitest'

type Output = Rolldown.OutputChunk | Rolldown.OutputAsset

let files: Map<string, Output>

// The host embeds exactly what the build writes, so its layout is the asset table's.
beforeAll(async () => {
  // The test runner's own mode would give a development build.
  const runnerMode = process.env.NODE_ENV
  process.env.NODE_ENV = 'production'
  const result = await build({
    configFile: fileURLToPath(new URL('../vite.config.ts', import.meta.url)),
    mode: 'production',
    logLevel: 'silent',
    build: { write: false },
  }).finally(() => {
    process.env.NODE_ENV = runnerMode
  })
  const outputs = (Array.isArray(result) ? result : [result]) as Rolldown.RolldownOutput[]
  files = new Map(outputs.flatMap((out) => out.output).map((file) => [`/${file.fileName}`, file]))
}, 60_000)

const text = (file: Output) => (file.type === 'chunk' ? file.code : String(file.source))
const chunks = () => [...files.values()].filter((file): file is Rolldown.OutputChunk => file.type === 'chunk')
const chunkNamed = (name: string) => chunks().find((chunk) => chunk.name === name)!
const stemOf = (key: string) => key.replace(/^\/assets\/(.+)-[A-Za-z0-9_-]{8}\.\w+$/, '$1')

describe('the built UI', () => {
  it('is the document and hashed files under /assets/, one stylesheet among them', () => {
    const keys = [...files.keys()].sort()
    expect(keys.filter((key) => !/^\/assets\/[\w.-]+-[A-Za-z0-9_-]{8}\.\w+$/.test(key))).toEqual(['/index.html'])
    expect(
      keys
        .map(stemOf)
        .filter((stem) => stem !== '/index.html')
        .sort(),
    ).toEqual(
      [
        'About',
        'Add',
        'Analytics',
        'Button',
        'Edit',
        'HabitForm',
        'Home',
        'Import',
        'Legal',
        'List',
        'index',
        'index',
        'links',
        'atkinson-hyperlegible-next-latin',
        'atkinson-hyperlegible-next-latin-ext',
        'author-photo-1',
        'author-photo-2',
        'author-photo-3',
      ].sort(),
    )
    expect(keys.filter((key) => key.endsWith('.css'))).toHaveLength(1)
  })

  it('has a document that loads one module script and one stylesheet, with nothing inline', () => {
    const html = text(files.get('/index.html')!)
    const main = chunkNamed('index').fileName
    const css = [...files.keys()].find((key) => key.endsWith('.css'))!
    expect(html).toMatch(/<html lang="en">/)
    expect(html).toContain('<meta name="viewport" content="width=device-width, initial-scale=1.0" />')
    expect(html).toContain('<title>Ritmora</title>')
    expect(html.match(/<script\b[^>]*>/g)).toEqual([`<script type="module" crossorigin src="/${main}">`])
    expect(html.match(/<link rel="stylesheet"[^>]*>/g)).toEqual([`<link rel="stylesheet" crossorigin href="${css}">`])
    expect(html).not.toMatch(/<style|\sstyle=/)
    expect(html.replace(/\s+/g, '')).toMatch(/<body><divid="app"><\/div><\/body>/)
  })

  it('asks for what the board needs beside the entry: its chunks and the Latin font', () => {
    const html = text(files.get('/index.html')!)
    const preloads = [...html.matchAll(/<link rel="(modulepreload|preload)"([^>]*)>/g)].map(([, rel, attrs]) => {
      const href = /\shref="([^"]+)"/.exec(attrs!)![1]!
      const as = /\sas="(\w+)"/.exec(attrs!)?.[1]
      return { rel, as, file: stemOf(href), crossorigin: /\scrossorigin\b/.test(attrs!), exists: files.has(href) }
    })
    expect(preloads).toEqual([
      { rel: 'modulepreload', as: undefined, file: 'Home', crossorigin: true, exists: true },
      { rel: 'modulepreload', as: undefined, file: 'Button', crossorigin: true, exists: true },
      { rel: 'preload', as: 'font', file: 'atkinson-hyperlegible-next-latin', crossorigin: true, exists: true },
    ])
  })

  it.each([
    ['Home', ['Button']],
    ['Add', ['Button', 'HabitForm']],
    ['Edit', ['Button', 'HabitForm']],
    ['Import', ['Button', 'links']],
    ['List', ['Button']],
    ['Analytics', ['Button']],
    ['Legal', ['links']],
    ['About', []],
  ])('loads %s on demand, with the shared chunks it needs preloaded', (view, shared) => {
    const main = chunkNamed('index')
    const chunk = chunkNamed(view)
    expect(main.dynamicImports).toContain(chunk.fileName)
    const needed = new Set<string>()
    const visit = (fileName: string) => {
      for (const dependency of (files.get(`/${fileName}`) as Rolldown.OutputChunk).imports) {
        if (dependency === main.fileName || needed.has(dependency)) continue
        needed.add(dependency)
        visit(dependency)
      }
    }
    visit(chunk.fileName)
    expect([...needed].map((fileName) => chunkNamed(stemOf(`/${fileName}`)).name).sort()).toEqual(shared)
    // One instance of the main script for the whole page: every chunk names it relatively.
    expect(chunk.code).toContain(`"./${main.fileName.replace('assets/', '')}"`)
  })

  it('carries two author photos inline in the Import chunk and names the other three by path', () => {
    const code = chunkNamed('Import').code
    expect(code.match(/data:image\/webp;base64,/g)).toHaveLength(2)
    const photos = [...files.keys()].filter((key) => key.endsWith('.webp')).sort()
    expect(photos.map(stemOf)).toEqual(['author-photo-1', 'author-photo-2', 'author-photo-3'])
    for (const photo of photos) expect(code).toContain(photo)
  })

  it('loads both fonts by absolute path, Latin Extended first', () => {
    const css = text([...files.values()].find((file) => file.fileName.endsWith('.css'))!)
    const fonts = [...css.matchAll(/src:url\(([^)]+)\)/g)].map((match) => match[1])
    expect(fonts.map((url) => stemOf(url!))).toEqual([
      'atkinson-hyperlegible-next-latin-ext',
      'atkinson-hyperlegible-next-latin',
    ])
    for (const url of fonts) expect(files.has(url!)).toBe(true)
  })
})
