/** One SVG path per icon, on a 24 x 24 grid. */
export const iconPaths = {
  menu: 'M3 6h18M3 12h18M3 18h18',
  close: 'M5 5l14 14M19 5L5 19',
  today: 'M4 5h16v15H4zM4 10h16M8 3v4M16 3v4',
  list: 'M9 6h12M9 12h12M9 18h12M3 6h2M3 12h2M3 18h2',
  chart: 'M4 20V10M10 20V4M16 20v-7M22 20H2',
  info: 'M12 11v6M12 7v.5M3 12a9 9 0 1 0 18 0 9 9 0 1 0-18 0',
  document: 'M6 3h9l4 4v14H6zM14 3v5h5M9 13h7M9 17h7',
  plus: 'M12 5v14M5 12h14',
  book: 'M4 4h6a2 2 0 0 1 2 2v14a2 2 0 0 0-2-2H4zM20 4h-6a2 2 0 0 0-2 2v14a2 2 0 0 1 2-2h6z',
  arrowRight: 'M4 12h15M13 6l6 6-6 6',
  arrowLeft: 'M20 12H5M11 6l-6 6 6 6',
  chevronLeft: 'M15 5l-7 7 7 7',
  chevronRight: 'M9 5l7 7-7 7',
  edit: 'M4 20h4L19 9l-4-4L4 16zM13 7l4 4',
  trash: 'M4 7h16M10 11v6M14 11v6M6 7l1 13h10l1-13M9 7V4h6v3',
  star: 'M12 3l2.7 5.8 6.3.7-4.7 4.3 1.3 6.2L12 16.9 6.4 20l1.3-6.2L3 9.5l6.3-.7z',
  external: 'M14 4h6v6M20 4l-9 9M18 14v6H4V6h6',
} as const satisfies Record<string, string>

export type IconName = keyof typeof iconPaths

// Own keys only, so names like "toString" draw nothing instead of reading the prototype.
export function iconPath(name: string): string | undefined {
  return Object.hasOwn(iconPaths, name) ? iconPaths[name as IconName] : undefined
}
