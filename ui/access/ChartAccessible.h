// What screen readers are told of the statistics window's charts.
#pragma once

// Makes every StatsChart an accessible table of its bars: a row a bar, the
// group's name in column 0 and its films in column 1, headed "Группа" and
// "Фильмов", so that a reader hears the chart's counts as a table. Once per
// program.
void InstallChartAccessibility();
